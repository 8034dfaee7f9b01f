/*
 * Keeps the handler that failed cipher checks report to; setHandler swaps it atomically, and fail
 * calls whichever handler is current.
 */
#include "AESAssert.h"

#include <QtGlobal>

#include <atomic>

namespace {

void defaultHandler(const char *expression, const char *file, int line)
{
#ifndef QT_NO_DEBUG
    qt_assert(expression, file, line);
#else
    Q_UNUSED(expression);
    Q_UNUSED(file);
    Q_UNUSED(line);
#endif
}

std::atomic<AESAssert::Handler> currentHandler{&defaultHandler};

} // namespace

AESAssert::Handler AESAssert::setHandler(Handler handler)
{
    // A null handler is replaced by the default, so the stored pointer is never null and fail can
    // call it unconditionally.
    return currentHandler.exchange(handler ? handler : &defaultHandler);
}

void AESAssert::fail(const char *expression, const char *file, int line)
{
    currentHandler.load()(expression, file, line);
}
