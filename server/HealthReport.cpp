#include "server/HealthReport.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace server {

std::string HealthReport::json() const {
    const ServerStats& s = stats;
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    w.StartObject();
    w.Key("node");
    w.String(nodeId.c_str(), static_cast<rapidjson::SizeType>(nodeId.size()));
    w.Key("mode");
    w.String(mode);
    w.Key("redis");
    w.String(redis);
    w.Key("damaged");  // messages from other processes of the cluster that could not be read
    w.Uint64(s.clusterDamaged);
    w.Key("queueSkipped");  // unreadable entries of the shared queue passed over (or its key remade)
    w.Uint64(s.queueSkipped);
    w.Key("join_failures");  // joins with a code that paired nobody
    w.Uint64(s.joinFailures);
    w.Key("connections");
    w.Int64(s.connections);
    w.Key("pending");
    w.Int64(s.pending);
    w.Key("registered");
    w.Int64(s.registered);
    w.Key("queued");
    w.Int64(s.queued);
    w.Key("matches");
    w.Int64(s.matches);
    w.Key("relayed");
    w.Uint64(s.relayed);
    w.Key("dropped");
    w.Uint64(s.dropped);
    w.Key("ignored");
    w.Uint64(s.ignored);
    w.Key("closed");
    w.StartObject();
    for (std::size_t i = 0; i < s.closed.size(); ++i) {
        w.Key(closeReasonName(static_cast<CloseReason>(i)));
        w.Uint64(s.closed[i]);
    }
    w.EndObject();
    w.EndObject();
    return sb.GetString();
}

}  // namespace server
