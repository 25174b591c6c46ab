// One programming run: a slave (state 15) or the master (state 17) is brought into its
// boot loader and its image is written block by block, the last block first.
#include "firmware/boot_codes.h"
#include "firmware/update_engine.h"

namespace kv::firmware {

void UpdateEngine::program(int state) {
    // A failed start is handled within the same call, with state_ still naming the run.
    if (!startProgramming(state == kProgramSlave)) runState(kFailed);
}

// Sends the two guard commands in order, then polls until the reply carries both boot markers.
// Each of the 11 attempts sleeps first: slaves get about 1.1 seconds in all, the master at least
// 11 plus the time detection takes.
bool UpdateEngine::enterBootLoader(bool slave) {
    const uint8_t opcode = device_.facts.lyra ? boot::kEntryOpcodeLyra : boot::kEntryOpcode;
    const auto& a = boot::kEntryGuardA;
    const auto& b = boot::kEntryGuardB;
    if (!send(opcode, a[0], a[1], a[2], a[3]) || !send(opcode, b[0], b[1], b[2], b[3])) {
        say(UpdateText::BootEntryFailed);
        return false;
    }
    say(UpdateText::FindingBootDevice);
    for (int attempt = 0; attempt < kBootPollAttempts; ++attempt) {
        if (slave) {
            clock_.sleepMs(100);
        } else {
            // The master leaves the bus and comes back as its boot loader.
            binding::closeDevice(api_, device_.handle);
            clock_.sleepMs(1000);
            // The result is not checked here; the poll below decides whether the attempt
            // succeeded.
            binding::detectDevice(api_, device_.handle, device_.facts,
                                  [this](int ms) { clock_.sleepMs(ms); });
        }
        uint8_t reply[5] = {};
        if (send(boot::kPollOpcode, 0, 0, 0, 0, reply) && reply[3] == boot::kBootMarkerLow &&
            reply[4] == boot::kBootMarkerHigh)
            return true;
    }
    say(UpdateText::NoBootDevice);
    return false;
}

// Asks the controller how its blocks must be sent and checks the answers against the image.
// layout_ is written only after the last check, so a refusal leaves it as it was.
bool UpdateEngine::chooseLayout(bool slave, uint32_t imageSize) {
    int outputReports = 0;
    uint16_t reportLength = 0;
    // Number 0 is the master; slaves count from 1, so slaveIndex_ 0 asks for controller 1.
    const int controller = slave ? slaveIndex_ + 1 : 0;
    if (api_.GetBufferSize(device_.handle, controller, &outputReports, &reportLength) != 1) {
        say(UpdateText::BufferSizeFailed);
        return false;
    }
    // Output reports of no length would never move the block.
    if (outputReports && reportLength == 0) {
        say(UpdateText::ReportLengthZero);
        return false;
    }
    uint8_t reply[5] = {};
    uint32_t blockSize = 0;
    if (send(boot::kBlockSizeOpcode, 0, 0, 0, 0, reply)) {
        // The size is three bytes, lowest first: 00 04 00 gives 0x0400, or 1024. The lyra default
        // applies only when the command fails; a reply of zero is refused below.
        blockSize = reply[1] | (reply[2] << 8) | (reply[3] << 16);
    } else if (device_.facts.lyra) {
        blockSize = boot::kLyraDefaultBlockSize;
    }
    if (blockSize == 0) {
        say(UpdateText::BlockSizeFailed);
        return false;
    }
    // A block must split into whole data commands or output reports, and its number must
    // fit the two bytes of the start command.
    if (blockSize % 4 != 0 || (outputReports && blockSize % reportLength != 0)) {
        say(UpdateText::BlockSizeUnusable, 0, static_cast<int>(blockSize));
        return false;
    }
    // Block numbers start at 0, so a last index of 0xFFFF still passes and the limit is 65536
    // blocks.
    if (lastBlockIndex(imageSize, blockSize) > 0xFFFF) {
        say(UpdateText::TooManyBlocks);
        return false;
    }
    int newBoot = 0;
    if (api_.CheckNewBoot(device_.handle, &newBoot) != 1) {
        say(UpdateText::NewBootFailed);
        return false;
    }
    layout_.blockSize = blockSize;
    layout_.outputReports = outputReports != 0;
    layout_.reportLength = reportLength;
    layout_.newBoot = newBoot != 0;
    layout_.lyra = device_.facts.lyra;
    return true;
}

bool UpdateEngine::startProgramming(bool slave) {
    const FirmwareImage& image = imageFor(slave);
    const bool inBoot = slave ? device_.facts.versions.slaveBoot[slaveIndex_] != 0
                              : device_.facts.versions.masterBoot != 0;
    if (slave) {
        // Selects the slave before anything else, since the boot loader entry and the block size
        // query that follow are meant for it.
        if (!send(0xF4, 0, static_cast<uint8_t>(slaveIndex_), 0, 1)) {
            say(UpdateText::RouteFailed);
            return false;
        }
    } else if (loader_.combined() && !device_.facts.versions.masterBoot) {
        // The slave runs left the route on a slave, so it goes back to the master first. A master
        // found in its boot loader had no slave runs before it.
        send(0xF4);
    }
    // A target already in its boot loader skips the entry commands and the polling.
    if (!inBoot && !enterBootLoader(slave)) return false;
    const auto size = static_cast<uint32_t>(image.data.size());
    if (!chooseLayout(slave, size)) return false;

    lastBlock_ = lastBlockIndex(size, layout_.blockSize);
    writer_ = std::make_unique<BlockWriter>(api_, device_.handle, image.data, layout_);
    observer_.progressRange(static_cast<int>(lastBlock_));
    nextBlock_ = lastBlock_;
    retriesLeft_ = 2;
    // Elapsed time counts from here, so entering the boot loader is not part of it.
    startTime_ = clock_.nowMs();
    progressShown_ = false;
    set(kProgrammingTimer, kTickMs);
    return true;
}

// Handles one block per tick, from lastBlock_ down to 0. A failed write leaves nextBlock_
// unchanged, so the next tick tries the same block again.
void UpdateEngine::programmingTick() {
    if (!writer_) {
        timers_->kill(kProgrammingTimer);
        return;
    }
    const uint64_t t = clock_.nowMs() - startTime_;
    say(UpdateText::Programming, t, 0,
        progressShown_ ? StatusKind::ProgressUpdate : StatusKind::ProgressFirst);
    progressShown_ = true;
    // With lastBlock_ 9, the position is 0 for block 9 and reaches the maximum of 9 at block 0.
    observer_.progressPosition(static_cast<int>(lastBlock_ - nextBlock_));

    const int r = writer_->write(static_cast<uint32_t>(nextBlock_));
    // A block the writer reports as not needed counts as done, just like a written one.
    if (r == kBlockWritten || r == kBlockNotNeeded) {
        if (nextBlock_ == 0) {
            say(UpdateText::ProgramFinished, t);
            // The repeating timer stops before the next step is armed, so no further block is
            // attempted.
            timers_->kill(kProgrammingTimer);
            if (layout_.newBoot) send(boot::kFinishOpcode, 0, boot::kFinishConfirm, 0, 0);
            set(state_ == kProgramSlave ? kAfterSlave : kAfterMaster, kTickMs);
        }
        --nextBlock_;
        retriesLeft_ = 2;
        return;
    }
    // Two retries give each block three attempts, one per tick. A success refills them for the
    // next block.
    if (retriesLeft_ > 0) {
        --retriesLeft_;
        return;
    }
    say(UpdateText::WriteFailed, 0, r);
    timers_->kill(kProgrammingTimer);
    set(kFailed, kTickMs);
}

}  // namespace kv::firmware
