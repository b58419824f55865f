/*
 * Wraps a newly created key store object in a counted reference for the caller.
 */
#include "../uKzNCrypt.h"

namespace kz {

Ref<IKzNCryptKeyStore> TKzNCrypt::OpenKeyStore(const String& AKeyStoreName, bool AIsMachineKeyStore)
{
    return Ref<IKzNCryptKeyStore>(new cng::TKzNCryptKeyStore(AKeyStoreName, AIsMachineKeyStore));
}

} // namespace kz
