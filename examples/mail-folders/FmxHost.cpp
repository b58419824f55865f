// A host of the FireMonkey face: logs on to a profile on a small mailbox that it makes and shows
// the profile's message stores in the field viewer.
//
//     kz-mail-stores FOLDER
//
// With $KZ_DEMO_OUT set and no display, the viewer is saved there as a picture and closed.
#include <FMX.fKzMAPIFields.h>
#include <FMX.uKzMAPISession.h>

#include "Host.h"

#include <kz/desktop/User.h>
#include <kz/rtl/Strings.h>

#include <iostream>

using namespace kz;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: kz-mail-stores FOLDER\n";
        return 2;
    }
    host::PicturesWithoutDisplay();
    host::MakeMailbox(argv[1]);
    try {
        desktop::EnsureApplication();
        fmx::TKzMAPISession session(nullptr);
        session.Logon();
        Ref<IKzMAPITable> stores = session.GetMsgStoresTable();
        stores->AddColumn(PR_DISPLAY_NAME);
        std::cout << "message stores: " << stores->RowCount() << "\n";
        host::WhenShown("mail-stores-fmx", "Close");
        fmx::ShowFields(stores.Get());
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
