// Who owns the program's forms. A FormHolder names one part the program's
// forms play (its main window, its loading window) and is reached from
// anywhere; the forms themselves belong to the FormOwner alive at the time,
// which the program's entry makes after the application object and which goes
// before that object does. So no window lives in static storage: none outlives
// the application, neither at the end of the message loop nor when the window
// system ends the process from inside the loop (a lost display), whose exit
// then finds no window to destroy.
#pragma once

#include <map>
#include <memory>

#include "platform/runtime/form.h"

namespace qinglan::platform {

class FormHolder;

// Owns every form held while it lives (the latest one made, when several
// live). A form is shared: a thread that works on it takes a share, so the
// form outlives every use, and the last share to go deletes it on the UI
// thread.
class FormOwner {
public:
    FormOwner();
    // Lets go of every form it owns.
    ~FormOwner();
    FormOwner(const FormOwner&) = delete;
    FormOwner& operator=(const FormOwner&) = delete;

private:
    friend class FormHolder;
    std::map<const FormHolder*, std::shared_ptr<Form>> forms_;
    FormOwner* previous_;
};

class FormHolder {
public:
    FormHolder() = default;
    // Lets go of the form it holds.
    ~FormHolder() { Release(); }
    FormHolder(const FormHolder&) = delete;
    FormHolder& operator=(const FormHolder&) = delete;

    // Builds a new form (on the UI thread) for this part, in place of the one
    // held before, which goes once nothing else holds it. The form belongs to
    // the FormOwner alive; there must be one.
    Form& Hold(const FormSpec& spec);
    // The form held; one must have been built.
    Form& Get() const;
    // A share in the form held, none when none is.
    std::shared_ptr<Form> Share() const;
    // Lets go of the form.
    void Release();
};

}  // namespace qinglan::platform
