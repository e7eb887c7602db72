// The JSON coders of every agent wire record. Included only by source files.
#pragma once

#include "agent/wire/AgentBuildOutcome.h"
#include "agent/wire/AgentCollectionRecords.h"
#include "agent/wire/AgentEnvelope.h"
#include "agent/wire/AgentFileRecords.h"
#include "agent/wire/AgentGroupRecords.h"
#include "agent/wire/AgentProjectRequests.h"
#include "agent/wire/AgentSettingsRecords.h"
#include "agent/wire/AgentStatusRecords.h"
#include "agent/wire/AgentVerbRequests.h"
#include "agent/wire/AgentWireJson.h"
#include "agent/wire/AgentWireMembers.h"
#include "agent/wire/AgentWorkRequests.h"
#include "agent/wire/AgentWorkReport.h"

#include <string>

namespace pelorin {

// Declares the overload pair that turns one type into a JSON tree and back. C++ can't choose an
// overload by its return type, so fromJson takes an unnamed Type* whose static type alone picks
// the function; it has no name here because its value carries nothing. The path says where `j`
// sits in the whole body, so that a failure deep inside a nested record can be reported by its
// place. The expansion ends in a semicolon, so the uses below have none.
#define PELORIN_DECLARE_CODER(Type)                                      \
    wirejson::Json toJson(const Type& value);                            \
    Type fromJson(const wirejson::Json& j, const wirejson::CodingPath& path, Type*);

// These lines only declare. Each function used needs one definition in a source file, and a
// forgotten one shows up at link time, not when this header is compiled. A new record needs a line
// here, and another in the writer list below only if it also gets a direct text writer.
PELORIN_DECLARE_CODER(AgentSettingValue)
PELORIN_DECLARE_CODER(AgentSettingValueMap)
PELORIN_DECLARE_CODER(AgentSettingDescriptor)
PELORIN_DECLARE_CODER(AgentSettingDescriptorList)
PELORIN_DECLARE_CODER(AgentErrorPayload)
PELORIN_DECLARE_CODER(AgentEmptyResult)
PELORIN_DECLARE_CODER(AgentTransportErrorCode)
PELORIN_DECLARE_CODER(AgentProjectSummary)
PELORIN_DECLARE_CODER(AgentProjectSummaryList)
PELORIN_DECLARE_CODER(AgentActiveBuild)
PELORIN_DECLARE_CODER(AgentStatus)
PELORIN_DECLARE_CODER(AgentProcessRequest)
PELORIN_DECLARE_CODER(AgentBuildRequest)
PELORIN_DECLARE_CODER(AgentRefreshRequest)
PELORIN_DECLARE_CODER(AgentWaitRequest)
PELORIN_DECLARE_CODER(AgentOptimizeRequest)
PELORIN_DECLARE_CODER(AgentSyntaxCheckRequest)
PELORIN_DECLARE_CODER(AgentPackageRequest)
PELORIN_DECLARE_CODER(AgentPreviewRequest)
PELORIN_DECLARE_CODER(AgentPreviewOutcome)
PELORIN_DECLARE_CODER(AgentAddProjectRequest)
PELORIN_DECLARE_CODER(AgentPathRequest)
PELORIN_DECLARE_CODER(AgentEnabledRequest)
PELORIN_DECLARE_CODER(AgentWatchingRequest)
PELORIN_DECLARE_CODER(AgentSettingsListRequest)
PELORIN_DECLARE_CODER(AgentSettingsSchemaRequest)
PELORIN_DECLARE_CODER(AgentApplyOutputPathsRequest)
PELORIN_DECLARE_CODER(AgentSettingsSnapshot)
PELORIN_DECLARE_CODER(AgentSettingsPatch)
PELORIN_DECLARE_CODER(AgentSettingsOutcome)
PELORIN_DECLARE_CODER(AgentDefaultsSnapshot)
PELORIN_DECLARE_CODER(AgentDefaultsPatch)
PELORIN_DECLARE_CODER(AgentDefaultsSchemaRequest)
PELORIN_DECLARE_CODER(AgentDefaultsOutcome)
PELORIN_DECLARE_CODER(AgentGroupSummary)
PELORIN_DECLARE_CODER(AgentGroupList)
PELORIN_DECLARE_CODER(AgentGroupAddRequest)
PELORIN_DECLARE_CODER(AgentGroupRemoveRequest)
PELORIN_DECLARE_CODER(AgentGroupRenameRequest)
PELORIN_DECLARE_CODER(AgentProjectMoveRequest)
PELORIN_DECLARE_CODER(AgentProjectRenameRequest)
PELORIN_DECLARE_CODER(AgentFileSummary)
PELORIN_DECLARE_CODER(AgentFileList)
PELORIN_DECLARE_CODER(AgentFileSettingsSnapshot)
PELORIN_DECLARE_CODER(AgentSkipFoldersOutcome)
PELORIN_DECLARE_CODER(AgentFileListRequest)
PELORIN_DECLARE_CODER(AgentFilePatch)
PELORIN_DECLARE_CODER(AgentFileSchemaRequest)
PELORIN_DECLARE_CODER(AgentSkipFoldersRequest)
PELORIN_DECLARE_CODER(AgentCollectionRow)
PELORIN_DECLARE_CODER(AgentCollectionRowList)
PELORIN_DECLARE_CODER(AgentCollectionList)
PELORIN_DECLARE_CODER(AgentCollectionListRequest)
PELORIN_DECLARE_CODER(AgentCollectionAddRequest)
PELORIN_DECLARE_CODER(AgentCollectionRemoveRequest)
PELORIN_DECLARE_CODER(AgentCollectionReorderRequest)
PELORIN_DECLARE_CODER(AgentCollectionPatch)
PELORIN_DECLARE_CODER(AgentCollectionSchemaRequest)
PELORIN_DECLARE_CODER(AgentWorkReport)
PELORIN_DECLARE_CODER(AgentLogQuery)
PELORIN_DECLARE_CODER(AgentLogPage)

// Writes the record's JSON text at the end of `out`, byte for byte as
// wirejson::dump(toJson(value)) would, without building the tree; throws
// AgentEncodingError where dump would (see AgentJsonText.h). Defined for the
// records answered most often.
#define PELORIN_DECLARE_TEXT_WRITER(Type) void writeJson(std::string& out, const Type& value);

PELORIN_DECLARE_TEXT_WRITER(AgentActiveBuild)
PELORIN_DECLARE_TEXT_WRITER(AgentStatus)
PELORIN_DECLARE_TEXT_WRITER(AgentSettingsOutcome)
PELORIN_DECLARE_TEXT_WRITER(AgentFileSummary)
PELORIN_DECLARE_TEXT_WRITER(AgentFileList)
PELORIN_DECLARE_TEXT_WRITER(AgentWorkReport)

template <class R>
auto envelopeCoding() {
    using E = AgentEnvelope<R>;
    // `ok` must be in the body, while `result` and `error` may be missing and are left out of the
    // text when unset. A success with an empty result is written as {"ok":true,"result":{}}, and a
    // failure has "error" in place of "result". The tuple order fixes the order of the keys.
    // Nothing in this coding ties `ok` to which of the other two is present.
    return wirejson::objectCoding<E>(std::tuple{wirejson::required("ok", &E::ok), wirejson::optional("result", &E::result),
                                                wirejson::optional("error", &E::error)});
}

// Defined in the header because it is a template: each source file that uses it instantiates it
// for its own result type.
template <class R>
wirejson::Json envelopeToJson(const AgentEnvelope<R>& e) {
    return envelopeCoding<R>().tree(e);
}

} // namespace pelorin
