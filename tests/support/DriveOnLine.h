#pragma once

#include "LineRecord.h"
#include "RecordingMessages.h"
#include "SimulatedDrive.h"
#include "link/DriveLink.h"
#include "link/QtSerialPort.h"
#include "link/StatusText.h"
#include "link/SteadyClock.h"

// The drive link on the real serial port against the simulated drive on a
// pseudo-terminal, in real time: what integration tests run against.
struct DriveOnLine {
    // The drive first: when its reply and the tool's wait fall due in the
    // same turn of the event loop, the reply goes out before the tool looks.
    SimulatedDrive drive;
    SteadyClock clock;
    RecordingMessages messages;
    StatusText status;
    QtSerialPort port;
    DriveLink link{port, clock, messages, status};
    // The link's side of the line; the drive keeps its own (drive.records()).
    LineRecord record;

    // Starts the drive and opens the port at 38400 8N2; returns why not, or
    // an empty text when the line is up.
    QString start()
    {
        if (!drive.start())
            return drive.errorText();
        drive.setRecording(true);
        link.setTrace(&record);
        port.setDevice(drive.portPath());
        if (!port.open(LineSettings{}))
            return port.errorText();
        link.state().baudKilo = 38;
        return {};
    }

    // Both records start afresh: what follows is judged on its own.
    void clearRecords()
    {
        record.clear();
        drive.clearRecords();
    }
    // Failed attempts whose reply nothing bent: the machine was too slow for the wait.
    int timingMisses() const { return record.timingMisses(drive.records()); }
    QStringList brokenRules() const { return record.brokenRules(drive.records()); }
    // Attempts failed since the records were cleared, and every one of them
    // was a timing miss: what went wrong was the machine's speed, not the line.
    bool failedOnlyByTimingMisses() const
    {
        int failed = 0;
        for (const LineRecord::Attempt &attempt : record.attempts())
            failed += attempt.succeeded() ? 0 : 1;
        return failed > 0 && failed == timingMisses() && brokenRules().isEmpty();
    }

    // What the records cannot account for since they were cleared, when the
    // documented exchanges need `documentedRequests` requests on a quiet line:
    // every further request must retry a timing miss, every attempt must
    // follow the link's rules, and each receive-fault box needs a reply the
    // link found damaged. Empty when everything is accounted for.
    QStringList unaccounted(int documentedRequests) const
    {
        QStringList problems = brokenRules();
        const int requests = record.requests();
        if (requests != documentedRequests + timingMisses())
            problems << QStringLiteral("%1 requests sent: %2 documented and %3 retries of timing misses")
                            .arg(requests).arg(documentedRequests).arg(timingMisses());
        const int framed = LineRecord::requestsFramed(drive.records());
        if (framed > requests)
            problems << QStringLiteral("the drive answered %1 requests, %2 were sent").arg(framed).arg(requests);
        if (messages.receiveFaults() > record.receiveFaultsPossible())
            problems << QStringLiteral("%1 receive-fault boxes for %2 damaged replies")
                            .arg(messages.receiveFaults()).arg(record.receiveFaultsPossible());
        return problems;
    }
};
