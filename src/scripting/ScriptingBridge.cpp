/*
 * Puts the scripting commands on D-Bus as methods of one object and hands each accepted call, with
 * its reply function, to the dispatcher. The service name, object path and interface name all
 * derive from the application identifier, so they change together. start() builds the service with
 * handlers that point back to this bridge, and keeps it only if it could start. Refused calls go
 * to the application's log instead.
 */
#include "scripting/ScriptingBridge.h"

#include "platform/DBusObjectService.h"
#include "platform/Paths.h"

namespace pelorin {

const std::string& ScriptingBridge::serviceName() {
    static const std::string name = kApplicationIdentifier;
    return name;
}

const std::string& ScriptingBridge::objectPath() {
    static const std::string path = [] {
        std::string p = "/" + std::string(kApplicationIdentifier);
        // D-Bus object paths allow no dots, so com.mirrowdale.Pelorin3 becomes
        // /com/mirrowdale/Pelorin3.
        for (char& c : p)
            if (c == '.') c = '/';
        return p;
    }();
    return path;
}

const std::string& ScriptingBridge::interfaceName() {
    static const std::string name = std::string(kApplicationIdentifier) + ".Scripting";
    return name;
}

// Written by hand and not derived from the dispatcher, so a command added or changed there needs
// its entry here too. The argument types matter to callers: gdbus reads them to turn command-line
// words into typed values, which is how "2" reaches LogMessage as a double. Methods without an
// "out" argument answer an empty tuple.
const std::string& ScriptingBridge::introspectionMethods() {
    static const std::string xml = R"(
<method name="AddProject"><arg name="atPath" type="s" direction="in"/><arg type="i" direction="out"/></method>
<method name="AddFramework"><arg name="atPath" type="s" direction="in"/><arg type="i" direction="out"/></method>
<method name="RefreshProject"><arg name="containingPath" type="s" direction="in"/><arg type="i" direction="out"/></method>
<method name="RefreshAllProjects"><arg type="i" direction="out"/></method>
<method name="SelectProject"><arg name="containingPath" type="s" direction="in"/><arg type="i" direction="out"/></method>
<method name="BuildProject"><arg name="containingPath" type="s" direction="in"/><arg type="i" direction="out"/></method>
<method name="ProcessFile"><arg name="path" type="s" direction="in"/><arg type="i" direction="out"/></method>
<method name="PauseFileWatching"><arg type="i" direction="out"/></method>
<method name="UnpauseFileWatching"><arg type="i" direction="out"/></method>
<method name="RenameProject"><arg name="containingPath" type="s" direction="in"/><arg name="toName" type="s" direction="in"/><arg type="i" direction="out"/></method>
<method name="PreviewInBrowser"><arg name="browser" type="s" direction="in"/><arg name="browserAddressType" type="i" direction="in"/><arg name="browserBundleID" type="s" direction="in"/></method>
<method name="RefreshBrowsers"><arg name="refreshType" type="s" direction="in"/><arg name="refreshDelay" type="i" direction="in"/></method>
<method name="ServerStatus"><arg type="i" direction="out"/></method>
<method name="ServerAddress"><arg name="browserAddressType" type="i" direction="in"/><arg type="s" direction="out"/></method>
<method name="GetActiveProjectPath"><arg type="s" direction="out"/></method>
<method name="InstallAgentTooling"><arg name="allowingClaudeSandbox" type="b" direction="in"/><arg type="s" direction="out"/></method>
<method name="UninstallAgentTooling"><arg type="s" direction="out"/></method>
<method name="InstallBourbonFiles"><arg name="projectPath" type="s" direction="in"/><arg name="inFolder" type="s" direction="in"/><arg type="i" direction="out"/></method>
<method name="InstallBittersFiles"><arg name="projectPath" type="s" direction="in"/><arg name="inFolder" type="s" direction="in"/><arg type="i" direction="out"/></method>
<method name="InstallSusyFiles"><arg name="projectPath" type="s" direction="in"/><arg name="version" type="i" direction="in"/><arg name="inFolder" type="s" direction="in"/><arg type="i" direction="out"/></method>
<method name="InstallFoundation"><arg name="projectPath" type="s" direction="in"/><arg name="installType" type="i" direction="in"/><arg name="deleteAllExistingItems" type="b" direction="in"/><arg type="i" direction="out"/></method>
<method name="MakeNewProjectFromTemplate"><arg name="template" type="s" direction="in"/><arg name="inFolder" type="s" direction="in"/><arg type="i" direction="out"/></method>
<method name="LogMessage"><arg name="message" type="s" direction="in"/><arg name="logMessageTitle" type="s" direction="in"/><arg name="logMessageType" type="d" direction="in"/><arg name="logMessageProjectName" type="s" direction="in"/></method>
)";
    return xml;
}

// The log function is copied before the host is moved into the dispatcher. This relies on log_
// being declared before dispatcher_, since members are initialised in declaration order; the other
// way round, the copy would be taken from a moved-from host.
ScriptingBridge::ScriptingBridge(ScriptCommandDispatcher::Host host, ScriptCommandDispatcher::Output output)
    : log_(host.logMessage), dispatcher_(std::move(host), std::move(output)) {}

// Defined here, where DBusObjectService is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it. The service is declared last and so destroyed
// first, before the dispatcher and log function its handlers use.
ScriptingBridge::~ScriptingBridge() = default;

bool ScriptingBridge::start(std::string* error, const std::string& busAddress) {
    DBusObjectService::Options options;
    options.busAddress = busAddress;
    options.serviceName = serviceName();
    options.objectPath = objectPath();
    options.interfaceName = interfaceName();
    options.introspectionMethods = introspectionMethods();
    // A build tool shares the user's uid: neither the tools nor what they
    // start, nor anything else the application started, drive it.
    options.refusesOwnProcesses = true;
    // Calling an empty std::function throws, hence the check. The reason has to be a finished
    // sentence, because another one follows it directly.
    options.refusalListener = [this](const std::string& reason) {
        if (log_)
            log_("Scripting Call Refused",
                 "A call on the D-Bus scripting interface was refused: " + reason +
                     " Pelorin takes no commands from its build tools or what they start.",
                 "", LPCompilerResultType::warning);
    };
    // Dispatch's result is passed on as it is: false means an unknown name whose reply was never
    // called, and the caller then gets D-Bus's UnknownMethod error. The handlers capture this
    // bridge by pointer, so it must stay in place while the service lives; copying is deleted.
    service_ = std::make_unique<DBusObjectService>(
        options, [this](const DBusObjectService::Call& call, DBusObjectService::Reply reply) {
            return dispatcher_.dispatch(call.member, call.arguments, std::move(reply));
        });
    // On failure the service is dropped at once, so a non-null service_ means that starting
    // succeeded. The description in `error` is left to the service.
    if (service_->start(error)) return true;
    service_.reset();
    return false;
}

}  // namespace pelorin
