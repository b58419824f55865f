// The mail configuration: the input is profiles.ini or clients.ini (the first byte picks), read through
// the list of clients, the client summary, and a logon to every profile with its stores listed.
#include "Support.h"
#include <cstddef>

#include <kz/mail/MailCore.h>
#include <kz/rtl/Strings.h>

#include <filesystem>

namespace {

using namespace kz;

void Profiles()
{
    Ref<IKzMAPISession> session = TKzMAPISessionBase::Create();
    if (session->Logon() != S_OK) return;
    Ref<IKzMAPITable> stores;
    if (session->GetMsgStoresTable(stores) != S_OK) return;
    for (stores->MoveFirst(); !stores->Eof(); stores->MoveNext()) {
        stores->ColumnString(PR_DISPLAY_NAME);
        Ref<IKzMAPIMsgStore> store;
        session->OpenMsgStore(stores->ColumnValue(PR_ENTRYID), malBestAccess, kzFalse, kzFalse, store);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    static const std::string folder = [] {
        const std::string f = fuzz::PrivateHome() + "/user/mail/";
        std::filesystem::create_directories(f);
        return f;
    }();
    const bool clients = data[0] & 1;
    std::filesystem::remove(folder + (clients ? "profiles.ini" : "clients.ini"));
    fuzz::WriteFile(folder + (clients ? "clients.ini" : "profiles.ini"), {data + 1, size - 1});
    try {
        if (clients) {
            for (const TKzMAPIClient& c : KzGetMAPIClients())
                ToUtf8(c.Name);
            KzGetMAPIInfo();
            Ref<TKzMAPIInfo> info(new TKzMAPIInfo(nullptr, 0));
            info->DefaultClient();
        } else {
            Profiles();
        }
    } catch (const EKzMAPIException&) {
    }
    return 0;
}
