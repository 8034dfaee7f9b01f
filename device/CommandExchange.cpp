/*
 * Frames the command, writes it, reads one report and parses it into the same command; false at
 * the first failing step.
 */
#include "CommandExchange.h"

#include "Frame.h"
#include "USB.h"

bool ExchangeCommand(USB &usb, Command &command)
{
    QByteArray frame;
    BuildFrame(command, frame);
    if (!usb.WriteReport(frame))
        return false;
    QByteArray report;
    if (!usb.ReadReport(report))
        return false;
    return ParseFrame(report, command);
}
