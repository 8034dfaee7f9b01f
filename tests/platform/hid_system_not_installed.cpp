// Not a test: a program that forgets to install a HID system and then searches, as the device
// code does. It must end with a fatal message before reaching any device.
#include "windows_api.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_HID, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    SetupDiDestroyDeviceInfoList(set);
    return 0;
}
