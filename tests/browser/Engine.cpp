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

// Under AddressSanitizer: the engine's own library frees some of its objects with a sized delete
// of a base class, which is no fault of ours; every other check stays on.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

// The engine and the font library keep some memory until the process ends; leaks of our own
// code are still reported.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore.so\nleak:libfontconfig.so\n";
}
