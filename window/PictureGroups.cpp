/*
 * Maps each of the four picture groups to its coloured and grey widgets in the form, and switches
 * a group between those two sets. setActive shows one set and hides the other. groupOf searches
 * the coloured lists in AllGroups order to find the group of a pressed picture, so a grey picture
 * belongs to no group. showUsbLink switches the green and red USB marks and only ever shows the
 * grey marks, never hiding them.
 */
#include "PictureGroups.h"

#include "TarnokRerovForm.h"

namespace PictureGroups {

QList<QWidget *> coloured(const Ui_TarnokRerov &ui, Group group)
{
    switch (group) {
    case Group::Read:
        return {ui.ActivBox1Label, ui.ActiveRemoteLabel, ui.ActiveArrowUp, ui.getDataFromMasterLabel};
    case Group::Save:
        return {ui.ActiveSaveBoxLabel, ui.ActiveSaveLabel, ui.SaveCurrentConfigLabel};
    case Group::Load:
        return {ui.ActiveBox3, ui.ActiveBox3Symbol, ui.getSavedConfigLabel};
    case Group::Program:
        return {ui.ActiveProgramSlaveBox, ui.ActiveProgramSlaveArrowDown, ui.ActiveProgramSlaveRemote,
                ui.ProgramToSlaveLabel};
    }
    // Reached only for a value outside the four enumerators; the empty list makes setActive and
    // groupOf do nothing for it.
    return {};
}

QList<QWidget *> grey(const Ui_TarnokRerov &ui, Group group)
{
    switch (group) {
    case Group::Read:
        return {ui.DeactiveBox1Label, ui.DeactiveRemoteLabel, ui.DeactiveArrowUpLabel, ui.getDataFromMasterGreyLabel};
    case Group::Save:
        return {ui.DeavticeSaveBoxLabel, ui.DeactiveSaveLabel, ui.SaveCurrentConfigGreyLabel};
    case Group::Load:
        return {ui.DeactiveBox3, ui.DeactiveBox3Symbol, ui.getSavedConfigGrey};
    case Group::Program:
        return {ui.DeactiveProgramSlaveBox, ui.DeactiveProgramSlaveRemote, ui.DeactiveProgramSlaveArrowDown,
                ui.ProgramToSlaveGrey};
    }
    return {};
}

// Lists are built afresh on each call; for example, Read with active false hides ActivBox1Label
// and shows DeactiveBox1Label.
void setActive(const Ui_TarnokRerov &ui, Group group, bool active)
{
    for (QWidget *picture : coloured(ui, group))
        picture->setVisible(active);
    for (QWidget *picture : grey(ui, group))
        picture->setVisible(!active);
}

std::optional<Group> groupOf(const Ui_TarnokRerov &ui, const QObject *picture)
{
    // No widget appears in two coloured lists, so the first match is the only one.
    for (Group group : AllGroups)
        for (const QWidget *member : coloured(ui, group))
            if (member == picture)
                return group;
    return std::nullopt;
}

void showUsbLink(const Ui_TarnokRerov &ui, bool linked)
{
    // The grey mark beneath a coloured one is left as it is: the coloured one covers it.
    ui.UsbConnectedGreen->setVisible(linked);
    ui.UsbNotConnectedRed->setVisible(!linked);
    // Only the grey mark opposite the coloured one is shown: linked true shows UsbNotConnectedGrey
    // beside the green tick.
    if (linked)
        ui.UsbNotConnectedGrey->show();
    else
        ui.UsbConnectedGrey->show();
}

} // namespace PictureGroups
