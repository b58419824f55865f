#include "../uKzBCrypt.h"

namespace kz::cng {

void RequireData(bool empty, const char* file, int line)
{
    if (empty) AssertFailed(SNoData, file, line);
}

TKzBCryptProvider::TKzBCryptProvider(const String& AProvider, TKzCryptAlgorithm ACryptAlgorithm,
                                     LongWord AFlags)
    : FProviderName(AProvider.empty() ? String(MS_PRIMITIVE_PROVIDER) : AProvider),
      FAlgorithm(ACryptAlgorithm)
{
    FProvider = BCryptOpenAlgorithmProvider(KzCryptAlgorithm[FAlgorithm], FProviderName.c_str(), AFlags);
}

TKzBCryptProvider::~TKzBCryptProvider()
{
    if (FProvider) {
        try {
            BCryptCloseAlgorithmProvider(FProvider, 0);
        } catch (const std::exception&) {
            // A destructor cannot report; the handle is gone either way.
        }
    }
}

LongWord TKzBCryptProvider::GetDWordProperty(const char16_t* name)
{
    LongWord value = 0;
    BCryptGetProperty(FProvider, name, reinterpret_cast<PUCHAR>(&value), sizeof value, 0);
    return value;
}

} // namespace kz::cng
