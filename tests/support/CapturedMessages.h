#pragma once
// Collects the messages of one kind (debug messages unless told otherwise) of the code under test,
// from any thread, for as long as it lives.
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

class CapturedMessages {
public:
    struct Message {
        QString text;
        QString function;
    };

    explicit CapturedMessages(QtMsgType kind = QtDebugMsg) : kind(kind)
    {
        current = this;
        previous = qInstallMessageHandler(&CapturedMessages::handle);
    }
    ~CapturedMessages()
    {
        qInstallMessageHandler(previous);
        current = nullptr;
    }
    CapturedMessages(const CapturedMessages &) = delete;
    CapturedMessages &operator=(const CapturedMessages &) = delete;

    QList<Message> all() const
    {
        QMutexLocker locker(&mutex);
        return messages;
    }
    QStringList texts() const
    {
        QStringList list;
        for (const Message &m : all())
            list << m.text;
        return list;
    }
    // Without the LED acknowledgement, which every transfer that reaches the remote logs.
    QStringList textsBesidesLed() const
    {
        QStringList list = texts();
        list.removeAll(QStringLiteral("LED is switched on"));
        return list;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (!current || type != current->kind) {
            if (previous)
                previous(type, context, text);
            return;
        }
        QMutexLocker locker(&current->mutex);
        current->messages.append({text, QString::fromLatin1(context.function)});
    }

    static inline CapturedMessages *current = nullptr;
    static inline QtMessageHandler previous = nullptr;
    const QtMsgType kind;
    mutable QMutex mutex;
    QList<Message> messages;
};
