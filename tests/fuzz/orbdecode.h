#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class AbstractRequest;
class ORB_istream;

// The values an ORB peer may send, for the decoding targets: decodeValue
// reads one of them, chosen by kind (any number; it is taken modulo the
// count of kinds), from the stream. Values that decode are encoded again
// and decoded once more, and must come back the same, so a decoder that
// accepts a form its encoder cannot reproduce shows as an abort. Answers
// whether the stream is still good.
namespace fuzz {

int const DECODE_KINDS = 24;

bool decodeValue(ORB_istream &in, int kind);

// The call whose reply the reply targets read: with withImage an image
// request of a broker implementation, else its method 2 with a number and
// a sequence of BrokerImplem handles among the results, so that a reply's
// results meet the readers a program takes them apart with. It owns the
// values, the argument list and the request.
class ResultsCall {
public:
    explicit ResultsCall(int withImage);
    ~ResultsCall();
    ResultsCall(ResultsCall const &) = delete;
    ResultsCall &operator=(ResultsCall const &) = delete;

    AbstractRequest &request();
    // The results in the counted form the connections hand on; aborts when
    // the request's answered mark disagrees with the stream's state.
    void decode(ORB_istream &in);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace fuzz
