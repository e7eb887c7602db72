#pragma once
// The user's trash ($XDG_DATA_HOME/Trash, as freedesktop.org's trash
// describes it): a place where what is taken out of a folder stays until
// the user empties the trash, shown and restored by the desktop's file
// manager. Any thread.
#include <sys/types.h>

#include <optional>
#include <string>
#include <system_error>

#include "platform/BeneathFolder.h"

namespace pelorin {

class TrashItem {
public:
    // A new, empty item in the trash for what lay at `originalPath` (an
    // absolute path), with its info file naming that path and now: nothing,
    // and `error` set, when the trash cannot be made or lies on another file
    // system than `device` (what is moved in must be renamed, never copied).
    static std::optional<TrashItem> make(const std::string& originalPath, dev_t device,
                                         std::error_code& error);

    // The item's folder, into which things are moved.
    const BeneathFolder& folder() const { return folder_; }
    // The item's name in the trash's "files" folder.
    const std::string& name() const { return name_; }

    // Takes the item out of the trash again when nothing was moved into it.
    void discardIfEmpty();

private:
    TrashItem(BeneathFolder trash, BeneathFolder folder, std::string name)
        : trash_(std::move(trash)), folder_(std::move(folder)), name_(std::move(name)) {}
    BeneathFolder trash_;
    BeneathFolder folder_;
    std::string name_;
};

}  // namespace pelorin
