// The package's version text, the one GetNETVersion gives on the component and on the widgets.
// The 64-bit package's text, the only one built here.
#pragma once

#include <QString>

namespace Varnel {

inline QString PackageVersionText() {
    return QStringLiteral("Varnel .NET package Version(2,5,8,1:B1) Built(Jul 10 2025 at 14:30:15)");
}

}  // namespace Varnel
