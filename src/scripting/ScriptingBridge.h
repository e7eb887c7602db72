#pragma once
// The application's scripting interface on the D-Bus session bus: the name
// com.mirrowdale.Pelorin3, the object /com/mirrowdale/Pelorin3 and the
// interface com.mirrowdale.Pelorin3.Scripting, with one method per
// scripting command. Only the user's own processes are answered, and of
// those neither the build's tools, nor what they start, nor anything else
// the application started (each refusal is logged once). Main thread only.
#include <memory>
#include <string>

#include "scripting/ScriptCommandDispatcher.h"

namespace pelorin {

class DBusObjectService;

class ScriptingBridge {
  public:
    static const std::string& serviceName();
    static const std::string& objectPath();
    static const std::string& interfaceName();
    // The interface's methods, for introspection.
    static const std::string& introspectionMethods();

    explicit ScriptingBridge(ScriptCommandDispatcher::Host host, ScriptCommandDispatcher::Output output = {});
    ~ScriptingBridge();
    ScriptingBridge(const ScriptingBridge&) = delete;
    ScriptingBridge& operator=(const ScriptingBridge&) = delete;

    // Starts serving on the session bus (or the bus at `busAddress`). False
    // with a description for people when there is no bus or the name is
    // taken.
    bool start(std::string* error, const std::string& busAddress = {});

    ScriptCommandDispatcher& dispatcher() { return dispatcher_; }

  private:
      decltype(ScriptCommandDispatcher::Host::logMessage) log_;
      ScriptCommandDispatcher dispatcher_;
      std::unique_ptr<DBusObjectService> service_;
};

}  // namespace pelorin
