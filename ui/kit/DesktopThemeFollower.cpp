#include "DesktopThemeFollower.h"

#include "ColorSchemeSource.h"
#include "UiStyleManager.h"

#include <QObject>

void followDesktopColorScheme(ColorSchemeSource* source)
{
    auto apply
        = [source] { UiStyleManager::instance()->applyTheme(ColorSchemeSource::themeVariantFor(source->scheme())); };
    apply();
    // The signal's value is ignored: the source is asked again, as it is at start.
    QObject::connect(source, &ColorSchemeSource::schemeChanged, source, apply);
}
