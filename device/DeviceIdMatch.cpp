/*
 * Tests the name against each of the remote's device ids by case-insensitive substring search.
 */
#include "DeviceIdMatch.h"

#include "RemoteProtocol.h"

bool carriesRemoteDeviceId(const QString &name)
{
    for (const char *deviceId : RemoteProtocol::DeviceIds)
        if (name.contains(QLatin1String(deviceId), Qt::CaseInsensitive))
            return true;
    return false;
}
