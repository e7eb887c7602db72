/*
 * Turns a result record or an error into an HTTP status and the envelope text sent with it. A
 * success picks its encoder at compile time, while a failure is built as a tree and dumped by
 * encoded. When encoding a success throws, the half-made text is dropped and a fixed 500 body
 * takes its place.
 */
#include "agent/AgentReply.h"

#include "agent/AgentSchemaJson.h"
#include "agent/wire/AgentWireRecords.h"

namespace pelorin {

namespace {

AgentReply encoded(const wirejson::Json& envelope, int statusCode) {
    try {
        return AgentReply{statusCode, wirejson::dump(envelope)};
    } catch (...) {
        return AgentReply{500, AgentReply::encodingFailedBody};
    }
}

// Records with a direct text writer are written straight into the body;
// the others are built as a tree and dumped. Both give the same bytes.
template <class R>
concept WrittenAsText = requires(std::string& out, const R& result) { writeJson(out, result); };

template <class R>
AgentReply encodeSuccess(const R& result) {
    // The branch not taken is discarded when the template is instantiated, so a record needs
    // either a writeJson overload or a toJson, not both.
    if constexpr (WrittenAsText<R>) {
        try {
            // The prefix is already in the body when writeJson may throw; reply is local to the
            // try block, so the handler loses it whole.
            AgentReply reply{200, "{\"ok\":true,\"result\":"};
            writeJson(reply.body, result);
            reply.body += '}';
            return reply;
        } catch (...) {
            return AgentReply{500, AgentReply::encodingFailedBody};
        }
    } else {
        wirejson::Json envelope;
        try {
            envelope = wirejson::Json::object();
            envelope["ok"] = true;
            envelope["result"] = toJson(result);
        } catch (...) {
            return AgentReply{500, AgentReply::encodingFailedBody};
        }
        return encoded(envelope, 200);
    }
}

} // namespace

template <class Result>
AgentReply AgentReply::success(const Result& result) {
    return encodeSuccess(result);
}

AgentReply AgentReply::failure(int statusCode, const std::string& code, const std::string& message) {
    return encoded(envelopeToJson(AgentEnvelope<AgentEmptyResult>::failure(code, message)), statusCode);
}

AgentReply AgentReply::failure(AgentTransportErrorCode code, const std::optional<std::string>& detail) {
    // Only an absent detail falls back to the name: an empty string stays an empty message.
    const std::string raw(rawValue(code));
    return failure(httpStatusCode(code), raw, detail.value_or(raw));
}

// The template's definition is visible only here, so a new result record needs its own line below,
// or its callers fail to link.
#define PELORIN_REPLY_SUCCESS(Type) template AgentReply AgentReply::success<Type>(const Type&);
PELORIN_REPLY_SUCCESS(AgentEmptyResult)
PELORIN_REPLY_SUCCESS(AgentStatus)
PELORIN_REPLY_SUCCESS(AgentProjectSummary)
PELORIN_REPLY_SUCCESS(AgentProjectSummaryList)
PELORIN_REPLY_SUCCESS(AgentSettingsSnapshot)
PELORIN_REPLY_SUCCESS(AgentSettingsOutcome)
PELORIN_REPLY_SUCCESS(AgentSettingDescriptorList)
PELORIN_REPLY_SUCCESS(AgentDefaultsSnapshot)
PELORIN_REPLY_SUCCESS(AgentDefaultsOutcome)
PELORIN_REPLY_SUCCESS(AgentFileList)
PELORIN_REPLY_SUCCESS(AgentFileSettingsSnapshot)
PELORIN_REPLY_SUCCESS(AgentSkipFoldersOutcome)
PELORIN_REPLY_SUCCESS(AgentCollectionList)
PELORIN_REPLY_SUCCESS(AgentCollectionRow)
PELORIN_REPLY_SUCCESS(AgentCollectionRowList)
PELORIN_REPLY_SUCCESS(AgentGroupList)
PELORIN_REPLY_SUCCESS(AgentGroupSummary)
PELORIN_REPLY_SUCCESS(AgentPreviewOutcome)
PELORIN_REPLY_SUCCESS(AgentWorkReport)
PELORIN_REPLY_SUCCESS(AgentLogPage)
PELORIN_REPLY_SUCCESS(AgentSchema)
PELORIN_REPLY_SUCCESS(AgentSettingValueMap)

} // namespace pelorin
