#pragma once

class QObject;

// The sender whose signal this thread is emitting through QMetaObject::activate, if any.
extern thread_local const QObject *emittingSender __attribute__((tls_model("initial-exec")));
