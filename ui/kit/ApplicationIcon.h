#pragma once

#include <QIcon>

// The program's window icon: one file drawn for each size that window managers and task bars
// ask for, each added with its size, so that no large image is decoded just to be scaled down.
QIcon applicationIcon();
