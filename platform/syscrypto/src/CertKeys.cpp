#include "CertKeys.h"

#include <vector>

namespace kz::cng {

CertificateKey::CertificateKey(PCCERT_CONTEXT certificate)
{
    DWORD size = sizeof handle_;
    if (CertGetCertificateContextProperty(certificate, CERT_NCRYPT_KEY_HANDLE_PROP_ID, &handle_, &size))
        return;
    handle_ = 0;
    size = 0;
    if (!CertGetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size)) return;
    std::vector<uint8_t> buffer(size);
    if (!CertGetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size))
        return;
    const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());
    NCRYPT_PROV_HANDLE provider = 0;
    // Provider type 0 names a key storage provider; the others are CryptoAPI providers.
    if (info->dwProvType != 0 || NCryptOpenStorageProvider(&provider, info->pwszProvName, 0) != 0) return;
    if (NCryptOpenKey(provider, &handle_, info->pwszContainerName, 0,
                      info->dwFlags & NCRYPT_MACHINE_KEY_FLAG) == 0)
        owned_ = true;
    else
        handle_ = 0;
    NCryptFreeObject(provider);
}

CertificateKey::~CertificateKey()
{
    if (owned_) NCryptFreeObject(handle_);
}

} // namespace kz::cng
