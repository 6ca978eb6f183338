// The page's message dialog: up to three buttons, answered with the index of the one pressed.
#include "common/JsonAccess.h"
#include "view/View.h"

namespace VelmoraBundle {

namespace {

// Codes outside the known icons show the note icon.
int iconCode(std::int64_t code) {
    return code >= -1 && code <= 3 ? static_cast<int>(code) : 0;
}

// Every flag of a button object has the same default for all three buttons, so an empty object
// gives a visible default button captioned "OK" wherever it is used.
platform::DialogButton buttonFrom(const Json& description) {
    platform::DialogButton button;
    button.Caption = json::MemberText(description, "caption", "OK");
    button.Default = json::MemberBool(description, "default", true);
    button.Cancel = json::MemberBool(description, "cancel", false);
    button.Visible = json::MemberBool(description, "visible", true);
    return button;
}

// A button member that is absent leaves the dialog's own button; one that is present must be an
// object.
std::optional<platform::DialogButton> buttonMember(const Json& parameters, const std::string& name) {
    if (!json::Has(parameters, name)) {
        return std::nullopt;
    }
    const Json& description = json::MemberObject(parameters, name);
    if (!description.is_object()) {
        throw JsonError("Member \"" + name + "\" is not a JSON object.");
    }
    return buttonFrom(description);
}

int buttonIndex(platform::DialogResult result) {
    switch (result) {
    case platform::DialogResult::Cancel:
        return 1;
    case platform::DialogResult::Alternate:
        return 2;
    case platform::DialogResult::Action:
    case platform::DialogResult::None:
        break;
    }
    // Ending the dialog without any of its buttons counts as the action button.
    return 0;
}

} // namespace

void View::receivedMessageDialog(const Json& parameters) {
    const std::string id = json::MemberText(parameters, "id");

    platform::MessageDialogRequest request;
    request.Title = json::MemberText(parameters, "title", "");
    request.Message = json::MemberText(parameters, "message", "");
    request.Explanation = json::MemberText(parameters, "explanation", "");
    request.Icon = iconCode(json::MemberInteger(parameters, "icon", 0));
    request.ActionButton = buttonMember(parameters, "actionButton");
    request.CancelButton = buttonMember(parameters, "cancelButton");
    request.AlternateButton = buttonMember(parameters, "alternateButton");

    // On its own, not attached to the view's window.
    const platform::DialogResult result = platform.Dialog().ShowMessageDialog(request, nullptr);

    Json reply = Json::object();
    reply["id"] = id;
    reply["button"] = buttonIndex(result);
    SendMessage("internal_messageDialog", reply);
}

} // namespace VelmoraBundle
