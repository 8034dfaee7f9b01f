// Built into the window tests in sanitizer builds only. Qt 5.15's offscreen platform, on
// which every test here runs, never releases its screen objects, and LeakSanitizer reports
// them at exit. Their allocations are recognised by the platform plugin on their stacks,
// which needs the full unwinder: the plugin is built without frame pointers.
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n";
}
