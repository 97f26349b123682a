#pragma once

#include <QString>

class MultimediaModule;

// The module that holds everything the program does through Qt Multimedia.
QString multimediaModuleFileName();
QString multimediaModulePath();

// The module, loaded on the first call and kept for the rest of the run; null, with the record
// "multimedia_module_unavailable", while it cannot be loaded.
MultimediaModule* multimediaModule();
