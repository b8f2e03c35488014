#include "platform/runtime/form_holder.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <mutex>
#include <utility>

#include "platform/runtime/ui_thread.h"

namespace qinglan::platform {
namespace {

// Guards `owner` and every owner's table: the start-up worker reaches the
// forms from its own thread. Never destroyed, since holders in static storage
// use it as they go at the end of the process.
std::mutex& mutex = *new std::mutex;
FormOwner* owner = nullptr;

void DeleteForm(Form* form) {
    if (IsUiThread()) {
        delete form;
    } else if (QCoreApplication::instance()) {
        form->deleteLater();
    }
}

}  // namespace

FormOwner::FormOwner() {
    std::lock_guard lock(mutex);
    previous_ = std::exchange(owner, this);
}

FormOwner::~FormOwner() {
    std::map<const FormHolder*, std::shared_ptr<Form>> forms;
    {
        std::lock_guard lock(mutex);
        forms.swap(forms_);
        owner = previous_;
    }
    // Deleting a form may run code that asks for another one: not under the lock.
    forms.clear();
}

Form& FormHolder::Hold(const FormSpec& spec) {
    const std::shared_ptr<Form> form(new Form(spec), DeleteForm);
    std::shared_ptr<Form> before;
    {
        std::lock_guard lock(mutex);
        if (!owner) qFatal("A form is built while no FormOwner lives");
        before = std::exchange(owner->forms_[this], form);
    }
    return *form;
}

Form& FormHolder::Get() const { return *Share(); }  // the owner keeps it

std::shared_ptr<Form> FormHolder::Share() const {
    std::lock_guard lock(mutex);
    if (!owner) return nullptr;
    auto it = owner->forms_.find(this);
    return it == owner->forms_.end() ? nullptr : it->second;
}

void FormHolder::Release() {
    std::shared_ptr<Form> gone;
    std::lock_guard lock(mutex);
    if (!owner) return;
    auto it = owner->forms_.find(this);
    if (it == owner->forms_.end()) return;
    gone = std::move(it->second);
    owner->forms_.erase(it);
}

}  // namespace qinglan::platform
