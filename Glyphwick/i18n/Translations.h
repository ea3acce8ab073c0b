#pragma once

// The application's texts are written in English in the sources and translated through Qt's
// translation system; French is the one translation (glyphwick_fr.ts).
namespace Glyphwick {

// Installs the French translator into the running application when the language flag says
// French. Call once, after the application object exists and before any text is made; later
// calls do nothing. Returns whether French texts are in use.
bool installTranslations();

} // namespace Glyphwick
