// ThreadSanitizer sees the memory calls inside Debian's uninstrumented Qt
// libraries but not their futex-based locks, so Qt's own thread pool shows up
// as racing with itself. Those calls are ignored; our code stays checked.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Widgets.so.6\n"
           // On an X server: Qt's xcb platform, its GLib event loop and D-Bus.
           "called_from_lib:libQt6XcbQpa.so.6\n"
           "called_from_lib:libglib-2.0.so.0\n"
           "called_from_lib:libdbus-1.so.3\n"
           "called_from_lib:libQt6DBus.so.6\n"
           "called_from_lib:libxcb.so.1\n"
           // libxml2's cleanup at exit frees the lock a parse on Qt's pool last took.
           "race:xmlFreeRMutex\n";
}
#endif
