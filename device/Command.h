#pragma once

#include <QByteArray>
#include <QtGlobal>

// One command for the remote control, or the reply it gave: the frame builder turns it into a
// request, the frame parser fills it from a reply.
struct Command
{
    quint16 code = 0;
    QByteArray data;
};
