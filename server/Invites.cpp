/*
 * Keeps the book of invite codes: adopt files a code, join and takeFor use one up to seat its
 * owner, and withdraw and expire end it early. One mutex guards the maps, and a code leaves the
 * alive state only through kill, which drops it from owned but leaves it in codes until forgetOld
 * clears it. Methods that kill first finish under the lock, then release it and call
 * announceDeaths, so the directory, the pairing handler and the players are called with the lock
 * free.
 */
#include "server/Invites.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace server {

std::string freshInviteCode() {
    // The largest multiple of a million below 2^32: draws above it would favour low codes.
    constexpr std::uint32_t kFair = 4294000000u;
    std::uint32_t n = 0;
    do {
        ssize_t got = 0;
        // A signal may interrupt the call before any bytes arrive, so EINTR is retried; other
        // failures, or a short count, throw below.
        while ((got = getrandom(&n, sizeof n, 0)) < 0 && errno == EINTR) {
        }
        if (got != static_cast<ssize_t>(sizeof n)) throw std::runtime_error("no secure random numbers");
    } while (n >= kFair);
    char code[8];
    // The padding keeps leading zeros: a draw of 7000042 leaves 42 and gives "000042".
    std::snprintf(code, sizeof code, "%06u", static_cast<unsigned>(n % 1000000u));
    return code;
}

void Invites::open(const std::shared_ptr<Peer>& creator, Clock::time_point now) {
    withdraw(*creator);
    if (directory) {
        std::weak_ptr<Peer> weak = creator;
        // The reservation may finish later on another thread, so only a weak pointer waits for it.
        // If the player is gone by then, the code is reported dead instead of being filed.
        directory->reserve(creator, [this, weak](const std::string& code) {
            if (auto c = weak.lock()) adopt(code, c, Clock::now());
            else if (directory) directory->died(code, false);
        });
        return;
    }
    adopt({}, creator, now);
}

void Invites::adopt(std::string code, const std::shared_ptr<Peer>& creator, Clock::time_point now) {
    const Clock::time_point expires = now + kInviteLife;
    {
        std::lock_guard<std::mutex> lock(mutex);
        forgetOld(now);
        // Neither an alive code nor a remembered dead one is handed out again. The code is drawn
        // and filed under one hold of the lock, so that no other opening draws it meanwhile.
        if (code.empty()) {
            do {
                code = freshInviteCode();
            } while (codes.count(code));
        }
        // Two reservations for one player can both come back after open's withdraw; the earlier
        // code dies here, so owned holds one code per player.
        if (auto it = owned.find(creator->id); it != owned.end()) kill(it->second, State::Gone, now);
        codes[code] = Code{creator, creator->id, creator->player.user.uId, expires, State::Alive};
        owned[creator->id] = code;
        ++aliveCount;
    }
    announceDeaths();
    creator->inviteOpened(code, expires,
                          static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(kInviteLife).count()));
}

// The code is used up whatever the outcome: a creator that is expired, gone or already being
// seated gives null, but its code still dies.
std::shared_ptr<Peer> Invites::takeFor(std::uint64_t creatorId, Clock::time_point now) {
    std::shared_ptr<Peer> creator;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = owned.find(creatorId);
        if (it == owned.end()) return nullptr;
        const std::string code = it->second;
        Code& c = codes[code];
        creator = c.creator.lock();
        const bool expired = now >= c.expires;
        kill(code, expired ? State::Expired : State::Gone, now);
        if (expired || (creator && creator->seating)) creator.reset();
        if (creator) creator->seating = true;
    }
    announceDeaths();
    return creator;
}

void Invites::announceDeaths() {
    std::vector<std::pair<std::string, bool>> now;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Swapping the list out under the lock lets each death be announced once, even when
        // several threads get here together.
        now.swap(deaths);
    }
    if (directory)
        for (const auto& [code, expired] : now) directory->died(code, expired);
}

void Invites::join(std::string_view code, const std::shared_ptr<Peer>& joiner, Clock::time_point now) {
    using protocol::JoinRefusal;
    JoinRefusal why = JoinRefusal::Unknown;
    std::shared_ptr<Peer> creator;
    // A remembered dead code counts as known, so it is refused here with its own reason; only a
    // code absent from the map goes to the directory.
    bool knownHere = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        forgetOld(now);
        const auto it = codes.find(std::string(code));
        if (it != codes.end()) {
            knownHere = true;
            Code& c = it->second;
            // Expiry is noticed on use: a code opened at 12:00 and tried at 12:05 exactly turns
            // Expired here, and the next test reads that new state.
            if (c.state == State::Alive && now >= c.expires) kill(it->first, State::Expired, now);
            if (c.state == State::Expired) {
                why = JoinRefusal::Expired;
            } else if (c.state == State::Gone) {
                why = JoinRefusal::Gone;
            } else if (c.creatorId == joiner->id || c.creatorUserId == joiner->player.user.uId) {
                why = JoinRefusal::Own;
            } else if (!(creator = c.creator.lock()) || creator->seating) {
                // Below, a non-null creator means success, so one that is already being seated
                // must be cleared.
                creator.reset();
                kill(it->first, State::Gone, now);
                why = JoinRefusal::Gone;
            } else {
                // Taken: nobody else joins with it, and both are on their way to their seats.
                kill(it->first, State::Gone, now);
                // A code of the joiner's own dies with the match it joins.
                if (auto mine = owned.find(joiner->id); mine != owned.end()) kill(mine->second, State::Gone, now);
                // Set under the lock, so that a concurrent join or takeFor sees the player as
                // taken.
                creator->seating = true;
                joiner->seating = true;
            }
        }
    }
    announceDeaths();
    if (!creator && directory && !knownHere) {
        directory->joinElsewhere(std::string(code), joiner);
        return;
    }
    if (!creator) {
        counters.joinFailures.fetch_add(1);
        joiner->joinRefused(std::string(code), why);
        return;
    }
    paired(std::move(creator), joiner);
}

void Invites::withdraw(Peer& creator) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (auto it = owned.find(creator.id); it != owned.end()) kill(it->second, State::Gone, Clock::now());
    }
    announceDeaths();
}

bool Invites::expire(Peer& creator, Clock::time_point now) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = owned.find(creator.id);
        if (it == owned.end() || now < codes[it->second].expires) return false;
        kill(it->second, State::Expired, now);
    }
    announceDeaths();
    return true;
}

std::size_t Invites::alive() const {
    std::lock_guard<std::mutex> lock(mutex);
    // Includes codes past their time that nothing has killed yet.
    return aliveCount;
}

// The code is taken by value because callers pass the string stored in owned, which the erase
// below destroys while the code is still needed.
void Invites::kill(std::string code, State why, Clock::time_point now) {
    Code& c = codes[code];
    if (c.state != State::Alive) return;
    c.state = why;
    --aliveCount;
    owned.erase(c.creatorId);
    if (directory) deaths.emplace_back(code, why == State::Expired);
    dead.emplace_back(now + kDeadInviteMemory, code);
}

void Invites::forgetOld(Clock::time_point now) {
    while (!dead.empty() && dead.front().first <= now) {
        const auto it = codes.find(dead.front().second);
        // A code filed again since its death is alive and must stay; only its old death record
        // goes.
        if (it != codes.end() && it->second.state != State::Alive) codes.erase(it);
        dead.pop_front();
    }
}

}  // namespace server
