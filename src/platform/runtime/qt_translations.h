// Qt's own texts (the buttons and labels of its standard dialogs: the folder
// picker, message boxes) in the program's language.
#pragma once

namespace qinglan::platform {

// Loads Qt's Simplified Chinese translations from Qt's translations folder
// into the application, whatever the system's language, as every text of the
// program is Chinese. False when they are not installed: Qt's texts then stay
// English. UI thread, once the application exists.
bool LoadQtTranslations();

}  // namespace qinglan::platform
