// Names in text: the layer's CertStrToNameW in its three string types (and the encoded name back to
// text), and the suite's two name parsers. The first byte picks the reader.
#include "Support.h"
#include "WinCert.h"
#include <cstddef>

#include <kz/base/Utils.h>
#include <kz/rtl/Strings.h>
#include <uKzCertStore.h>

#include <vector>

namespace {

void LayerName(kz::cng::DWORD strType, const std::u16string& text)
{
    using namespace kz::cng;
    const auto* x500 = reinterpret_cast<LPCWSTR>(text.c_str());
    DWORD size = 0;
    LPCWSTR error = nullptr;
    if (!CertStrToNameW(X509_ASN_ENCODING, x500, strType, nullptr, nullptr, &size, &error)) return;
    std::vector<uint8_t> encoded(size);
    if (!CertStrToNameW(X509_ASN_ENCODING, x500, strType, nullptr, encoded.data(), &size, &error)) return;
    CERT_NAME_BLOB name{size, encoded.data()};
    for (DWORD back : {CERT_SIMPLE_NAME_STR, CERT_OID_NAME_STR, CERT_X500_NAME_STR}) {
        const DWORD needed = CertNameToStrW(X509_ASN_ENCODING, &name, back, nullptr, 0);
        std::vector<char16_t> out(needed == 0 ? 1 : needed);
        CertNameToStrW(X509_ASN_ENCODING, &name, back, reinterpret_cast<LPWSTR>(out.data()),
                       static_cast<DWORD>(out.size()));
    }
}

/// Every line is Name=Value with a name of letters, digits and dots, as the system writes them.
bool PlainNames(const kz::TStringList& lines)
{
    for (kz::Integer i = 0; i < lines.Count(); ++i) {
        const std::size_t eq = lines[i].find(u'=');
        if (eq == 0 || eq == std::u16string::npos) return false;
        for (std::size_t j = 0; j < eq; ++j) {
            const char16_t c = lines[i][j];
            if (!(c == u'.' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') ||
                  (c >= u'a' && c <= u'z')))
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::u16string text = kz::fuzz::Utf16(std::span<const uint8_t>(data + 1, size - 1));
    try {
        switch (data[0] % 5) {
        case 0:
            LayerName(kz::cng::CERT_SIMPLE_NAME_STR, text);
            break;
        case 1:
            LayerName(kz::cng::CERT_OID_NAME_STR, text);
            break;
        case 2:
            LayerName(kz::cng::CERT_X500_NAME_STR, text);
            break;
        case 3: {
            // The quoted form parses back to the same pairs, names and values trimmed.
            const kz::TKzDN dn = kz::TKzDN::Parse(text);
            kz::TKzDN trimmed;
            for (kz::Integer i = 0; i < dn.Count(); ++i) {
                if (!kz::Trim(dn.Names(i)).empty())
                    trimmed.Add(kz::Trim(dn.Names(i)), kz::Trim(dn.Values(i)));
            }
            if (kz::TKzDN::Parse(dn.ToString()).Text() != trimmed.Text()) std::abort();
            break;
        }
        default: {
            kz::capi::TKzRDNStrings rdn(text);
            kz::capi::TKzRDNStrings copy;
            copy.Assign(rdn);
            if (PlainNames(rdn.Values())) {
                // The quoted form, last line first, parses back to the same lines in reverse.
                const kz::capi::TKzRDNStrings parsed(copy.AsRDN());
                const kz::TStringList& back = parsed.Values();
                const kz::Integer n = rdn.Values().Count();
                if (back.Count() != n) std::abort();
                for (kz::Integer i = 0; i < n; ++i)
                    if (back[n - 1 - i] != rdn.Values()[i]) std::abort();
            }
            break;
        }
        }
    } catch (const kz::Exception&) {
        // A name the parsers refuse is reported with an exception of the suite.
    }
    return 0;
}
