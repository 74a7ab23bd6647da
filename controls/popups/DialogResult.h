// The results with which the library's popup forms close (QDialog::done), numbered as the
// operator forms have always been: hosts and the pump and tank widgets compare against these.
#pragma once

namespace Varnel {

enum DialogResult : int {
    kResultNone = 0,  // a button that does not close its form
    kResultOK = 1,
    kResultCancel = 2,
    kResultRetry = 4,
    kResultYes = 6,
    kResultNo = 7,
};

}  // namespace Varnel
