#pragma once
// What a person's refresh reads back of their own account: GET /v1/me (the person and their devices),
// /v1/connections, /v1/conversations and /v1/group-invites. Each is signed by the calling device and
// answers only what the device's person belongs to. server/PROTOCOL.md lists the answers.
class HostSignedVerifier;
class RelayStore;
class ServerRouter;

namespace PeopleRoutes {
void add(ServerRouter& router, RelayStore& store, HostSignedVerifier& verifier);
}
