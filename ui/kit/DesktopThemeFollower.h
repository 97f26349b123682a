#pragma once

class ColorSchemeSource;

// Applies the theme that matches the desktop's colour scheme now, and again on every change of it
// for as long as the source lives.
void followDesktopColorScheme(ColorSchemeSource* source);
