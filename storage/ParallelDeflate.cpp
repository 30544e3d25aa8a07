#include "storage/ParallelDeflate.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "storage/AlignedBuffer.h"

namespace q4 {

namespace {

// One piece on its way: read into In behind the history it is primed with,
// compressed into Out by a worker, then written and its slot used again.
struct TPiece {
    TAlignedBuffer In;  // kDeflateWindowSize bytes for the history, then the piece
    std::size_t HistorySize = 0;
    std::size_t Size = 0;
    std::vector<unsigned char> Out;
    std::uint32_t Crc = 0;
    int Code = kZOk;
    bool Done = false;

    [[nodiscard]] const unsigned char* Data() const { return In.data() + kDeflateWindowSize; }
    static_assert(kDeflateWindowSize % kReadAlignment == 0, "the piece is read at an aligned place");
};

// The threads that compress pieces, in the order they are handed in; each
// with its own engine stream. Leaving stops them: a piece being compressed is
// finished, the ones still waiting are dropped.
class TPieceWorkers {
public:
    TPieceWorkers(unsigned threads, TZCompressionLevel level) {
        try {
            for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this, level] { Work(level); });
        } catch (...) {
            Stop();
            throw;
        }
    }
    ~TPieceWorkers() { Stop(); }
    TPieceWorkers(const TPieceWorkers&) = delete;
    TPieceWorkers& operator=(const TPieceWorkers&) = delete;

    void Submit(TPiece& piece) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            piece.Done = false;
            waiting_.push_back(&piece);
        }
        work_.notify_one();
    }

    void WaitFor(const TPiece& piece) {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&piece] { return piece.Done; });
    }

private:
    void Work(TZCompressionLevel level) {
#ifdef Q4_HAVE_ISAL
        const TEngineStart<TPieceDeflater> engine = StartIsalPieceDeflater(level);
#else
        (void)level;
        const TEngineStart<TPieceDeflater> engine{nullptr, kZStreamError};
#endif
        for (;;) {
            TPiece* piece = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                work_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
                if (stopping_) return;
                piece = waiting_.front();
                waiting_.pop_front();
            }
            int code = engine.Code;
            piece->Out.clear();
            if (code == kZOk)
                code = engine.Stream->Deflate(piece->Data() - piece->HistorySize, piece->HistorySize, piece->Data(),
                                              piece->Size, piece->Out);
            piece->Crc = GzipCrc32(0, piece->Data(), piece->Size);
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                piece->Code = code;
                piece->Done = true;
            }
            done_.notify_all();
        }
    }

    void Stop() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        work_.notify_all();
        for (std::thread& t : threads_) t.join();
        threads_.clear();
    }

    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    std::deque<TPiece*> waiting_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace

TPiecesResult DeflateInPieces(TZCompressionLevel level, unsigned threads,
                              const std::function<std::size_t(unsigned char*, std::size_t)>& read,
                              const std::function<void(const unsigned char*, std::size_t)>& write,
                              std::size_t pieceSize) {
    threads = std::clamp(threads, 1u, kMaxDeflateThreads);
    // Twice as many pieces as threads: while the oldest is written, every
    // thread still has one to compress. The workers go before the pieces
    // they work on.
    std::vector<TPiece> pieces(2 * threads);
    TPieceWorkers workers(threads, level);

    TPiecesResult result;
    std::uint64_t taken = 0, written = 0;
    bool ended = false;
    for (;;) {
        while (!ended && taken - written < pieces.size()) {
            TPiece& piece = pieces[taken % pieces.size()];
            if (piece.In.empty()) piece.In = TAlignedBuffer(kDeflateWindowSize + pieceSize);
            piece.HistorySize = 0;
            if (taken > 0) {
                // The previous piece is still in its slot: slots are used again
                // only after all the pieces between have been read.
                const TPiece& previous = pieces[(taken - 1) % pieces.size()];
                piece.HistorySize = std::min(kDeflateWindowSize, previous.HistorySize + previous.Size);
                std::memcpy(piece.In.data() + kDeflateWindowSize - piece.HistorySize,
                            previous.Data() + previous.Size - piece.HistorySize, piece.HistorySize);
            }
            piece.Size = read(piece.In.data() + kDeflateWindowSize, pieceSize);
            ended = piece.Size < pieceSize;
            if (piece.Size == 0) break;
            workers.Submit(piece);
            ++taken;
        }
        if (written == taken) break;
        TPiece& piece = pieces[written % pieces.size()];
        workers.WaitFor(piece);
        if (piece.Code < 0) throw EZCompressionError(FaultOfCode(piece.Code), std::string(ZErrorMessage(piece.Code)));
        write(piece.Out.data(), piece.Out.size());
        result.Crc = GzipCrc32Combine(result.Crc, piece.Crc, piece.Size);
        result.Size += piece.Size;
        ++written;
    }
    write(kDeflateFinalBlock.data(), kDeflateFinalBlock.size());
    return result;
}

}  // namespace q4
