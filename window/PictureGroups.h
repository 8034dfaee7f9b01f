#pragma once
// The window's four picture groups and its USB link marks, as the view states, the picture
// commands and the device notifications all see them.
#include <QList>

#include <optional>

class QObject;
class QWidget;
class Ui_TarnokRerov;

namespace PictureGroups {

enum class Group { Read, Save, Load, Program };
constexpr Group AllGroups[] = {Group::Read, Group::Save, Group::Load, Group::Program};

// The coloured pictures of a group: the ones a press reacts to, in the order the window puts
// its filter on them.
QList<QWidget *> coloured(const Ui_TarnokRerov &ui, Group group);
QList<QWidget *> grey(const Ui_TarnokRerov &ui, Group group);

// Active: coloured pictures shown, grey hidden. Grey: the other way round.
void setActive(const Ui_TarnokRerov &ui, Group group, bool active);

// The group whose coloured pictures hold `picture`; none for any other object.
std::optional<Group> groupOf(const Ui_TarnokRerov &ui, const QObject *picture);

// A linked USB link shows a grey cross and a green tick, a missing one a red cross and a grey tick.
void showUsbLink(const Ui_TarnokRerov &ui, bool linked);

} // namespace PictureGroups
