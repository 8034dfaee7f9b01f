#pragma once

// The main window's form, Ui_TarnokRerov, as uic generates it from TarnokRerov.ui.
// Code outside this library includes this header: only the library's build generates
// the form, and it publishes the folder of the generated header.
#include "ui_TarnokRerov.h"
