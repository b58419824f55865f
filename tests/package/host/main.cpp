// A host built outside the tree against the installed package.
#include <uKzBCrypt.h>

#include <cstdio>

int main()
{
    kz::Ref<kz::IKzBCryptHash> h(new kz::cng::TKzBCryptHash(u"", kz::calgSHA256));
    kz::String hex = kz::LowerCase(h->HashString(u"abc", true).Encode(kz::TKzBinEncoding::beHex));
    std::printf("%s\n", kz::ToUtf8(hex).c_str());
    return 0;
}
