#ifndef AESASSERT_H
#define AESASSERT_H

// The cipher's precondition checks. By default a failed check behaves like Q_ASSERT:
// fatal in debug builds, silent in release builds, where the caller carries on and must
// leave its output alone. Tests install their own handler to see the report and that
// nothing was written.
namespace AESAssert {

using Handler = void (*)(const char *expression, const char *file, int line);

// Installs `handler` (nullptr restores the default) and returns the one it replaces.
Handler setHandler(Handler handler);

void fail(const char *expression, const char *file, int line);

} // namespace AESAssert

// True when the condition holds; otherwise reports its text and gives false. Every report
// names the source file "AES", whichever of the cipher's files holds the check.
#define AES_CHECK(condition) \
    ((condition) ? true : (AESAssert::fail(#condition, "AES", __LINE__), false))

#endif // AESASSERT_H
