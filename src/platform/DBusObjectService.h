#pragma once
// One D-Bus object of the application's own: takes a well-known name on a
// bus, serves one object path with one interface, and hands every method
// call of that interface to a handler, with the arguments as Values. Only
// callers that run as this process's user, and are neither a build tool nor
// started by one (see ToolAncestry), are answered; others get an
// access-denied error.
//
// Use from the main thread; the handler runs on the main thread and may
// answer later (the reply callback may be called once, at any time).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Value.h"

namespace pelorin {

class DBusObjectService {
  public:
    struct Call {
        std::string member;
        // Strings, integers, reals and Booleans as such (a variant is
        // unwrapped); any other D-Bus type arrives as a null Value.
        std::vector<Value> arguments;
    };
    // An integer is sent as int32 ("i"), a real as double, text as a string;
    // nullopt sends an empty reply.
    using Reply = std::function<void(std::optional<Value> result)>;
    // Returns false when the member is not a method of the interface.
    using Handler = std::function<bool(const Call& call, Reply reply)>;

    struct Options {
        // "unix:path=..."; empty for the session bus.
        std::string busAddress;
        std::string serviceName;
        std::string objectPath;
        std::string interfaceName;
        // The interface's <method> elements, for introspection.
        std::string introspectionMethods;
        // Refuses the processes this one started too, and what they started.
        bool refusesOwnProcesses = false;
        // Told on the main thread, once per caller, why a caller was refused
        // for where it comes from.
        std::function<void(const std::string& reason)> refusalListener;
    };

    DBusObjectService(Options options, Handler handler);
    ~DBusObjectService();
    DBusObjectService(const DBusObjectService&) = delete;
    DBusObjectService& operator=(const DBusObjectService&) = delete;

    // Connects, registers the object and takes the name. On failure returns
    // false with a description for people in `error`; nothing stays
    // registered.
    bool start(std::string* error = nullptr);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pelorin
