// ThreadSanitizer sees the memory calls inside Debian's uninstrumented Qt
// libraries but not their futex-based locks, so Qt's own thread pool shows up
// as racing with itself. Those calls are ignored; our code stays checked.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Widgets.so.6\n";
}
#endif
