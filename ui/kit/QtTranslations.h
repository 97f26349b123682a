#pragma once

class QCoreApplication;

// Puts Qt's own texts (network errors, standard buttons, the line edits' context menu) into French,
// the language of the rest of the interface, from the catalogues installed with Qt. Returns false,
// after a log record, when the catalogue is missing: the program then runs with Qt's English texts.
bool installQtTranslations(QCoreApplication& app);
