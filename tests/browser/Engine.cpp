// The engine runs without a display and without graphics; as root its sandbox cannot start and
// is turned off, here only.
#include <cstdlib>
#include <unistd.h>

namespace {
const bool kEngineSetUp = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (geteuid() == 0) {
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox", 0);
    } else {
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    }
    return true;
}();
}
