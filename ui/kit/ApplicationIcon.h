#pragma once

#include <QIcon>

// The program's window icon: one file drawn for each size that window managers and task bars
// ask for, from 16 to 128 pixels, so that no large image is decoded just to be scaled down.
QIcon applicationIcon();
