#!/usr/bin/env python3
"""Writes an EPANET input file (INP) of a square grid of junctions.

    generate_inp.py N [--units GPM] [--every-section] > net.inp

N junctions (rounded down to a square) joined by pipes along the rows and
columns, fed by a reservoir at one corner; a pump and a tank at the other.
With --every-section the file also holds every section and every option the
INP reader knows, each valve type, demand categories, controls of each kind,
rules and the quality, energy and report sections, in a mix of cases and
abbreviations, as a test of the reader against EPANET's. Deterministic: the
same arguments give the same bytes.
"""
import argparse
import math
import sys

UNITS = ["CFS", "GPM", "MGD", "IMGD", "AFD", "LPS", "LPM", "MLD", "CMH", "CMD", "CMS"]
# Each unit per cfs (EPANET's factors), to give every unit the same flows.
PER_CFS = [1.0, 448.831, 0.64632, 0.5382, 1.9837, 28.317, 1699.0, 2.4466, 101.94, 2446.6, 0.028317]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("n", type=int)
    ap.add_argument("--units", default="GPM", choices=UNITS)
    ap.add_argument("--every-section", action="store_true")
    ap.add_argument("--darcy", action="store_true",
                    help="Darcy-Weisbach pipes, a throttle valve, a pump from a second reservoir: what KALVO's kinds hold")
    a = ap.parse_args()
    every = a.every_section
    darcy = a.darcy and not every
    side = max(10 if every else 3, math.isqrt(a.n))
    w = sys.stdout.write
    si = UNITS.index(a.units) >= 5

    def j(r, c):
        return f"J{r}-{c}"

    w("[TITLE]\nGenerated grid of %d junctions\nunits %s\n\n" % (side * side, a.units))
    w("[JUNCTIONS]\n;ID\tElev\tDemand\tPattern\n")
    for r in range(side):
        for c in range(side):
            pat = "\tDay" if every and (r + c) % 3 == 0 else ""
            demand = (r + 2 * c) % 9 * 0.5
            if darcy:  # 0 to 16 gpm in the file's unit
                demand = (r + 2 * c) % 9 * 2 * PER_CFS[UNITS.index(a.units)] / 448.831
            w(f"{j(r, c)}\t{(r * 7 + c * 3) % 50 + 100}\t{demand:.6g}{pat}\n")
    w("\n[RESERVOIRS]\nSRC\t250")
    w("\tHeadPat\n" if every else "\n")
    if darcy:
        w("SRC2\t180\n")
    w("\n[TANKS]\n;ID Elev Init Min Max Diam MinVol VolCurve Overflow\n")
    w("T1\t180\t10\t2\t30\t40\t0\n")
    if every:
        w("T2\t170\t5\t0\t20\t30\t0\tVol\tYes\n")
    w("\n[PIPES]\n;ID Node1 Node2 Length Diam Rough Minor Status\n")
    pipe = 0
    valve_edges = set()
    if every:
        # One valve of each kind on rows of their own, apart from one another.
        for k in range(7):
            valve_edges.add((2 + (k % (side - 3)), 1 + 2 * (k // (side - 3)), "row"))
    for r in range(side):
        for c in range(side):
            for dr, dc, kind in ((0, 1, "row"), (1, 0, "col")):
                r2, c2 = r + dr, c + dc
                if r2 >= side or c2 >= side:
                    continue
                if (r, c, kind) in valve_edges or (darcy and (r, c, kind) == (1, 1, "row")):
                    continue
                pipe += 1
                length = 300 + (r * 13 + c * 29 + pipe) % 700
                diam = (6, 8, 10, 12)[(r + c) % 4]
                if si:
                    diam *= 25
                extra = ""
                if every and pipe % 11 == 0:
                    extra = "\t0.5\tOpen"
                elif every and pipe % 13 == 0:
                    extra = "\t0\tCV"
                elif every and pipe % 17 == 0:
                    extra = "\t1.5"
                rough = (0.15 + pipe % 5 * 0.1 if si else 0.5 + pipe % 5 * 0.3) if darcy else 100 + pipe % 40
                w(f"P{pipe}\t{j(r, c)}\t{j(r2, c2)}\t{length}\t{diam}\t{rough:g}{extra}\n")
    w(f"PSRC\tSRC\t{j(0, 0)}\t100\t{24 * (25 if si else 1)}\t120\n")
    w(f"PT1\t{j(side - 1, side - 2)}\tT1\t200\t{12 * (25 if si else 1)}\t120\n")
    if every:
        w(f"PT2\t{j(side - 2, side - 1)}\tT2\t200\t{12 * (25 if si else 1)}\t120\tclosed\n")
        w(f"PSHORT\t{j(0, 1)}\t{j(1, 1)}\n")
    w("\n[PUMPS]\n;ID Node1 Node2 Parameters\n")
    if darcy:
        w(f"PU1\tSRC2\t{j(side - 1, side - 1)}\tHEAD Pump1\tSPEED 0.95\n")
    else:
        w(f"PU1\t{j(side - 1, side - 1)}\t{j(side - 2, side - 2)}\tHEAD Pump1\n")
    if every:
        w(f"PU2\t{j(side - 1, 0)}\t{j(side - 2, 0)}\tpower 50\tspeed 1.2\tpattern Day\n")
    w("\n[VALVES]\n;ID Node1 Node2 Diam Type Setting Minor\n")
    if darcy:
        w(f"VT\t{j(1, 1)}\t{j(1, 2)}\t{8 * (25 if si else 1)}\tTCV\t4\n")
    if every:
        types = ["PRV 50", "psv 40", "PBV 5", "FCV 300", "TCV 2.5", "GPV GPVcurve", "PCV 50 0 PCVcurve"]
        for k, (r, c, _) in enumerate(sorted(valve_edges)):
            w(f"V{types[k].split()[0].upper()}\t{j(r, c)}\t{j(r, c + 1)}\t{8 * (25 if si else 1)}\t{types[k]}\n")
    if every:
        w("\n[TAGS]\nNODE J0-0 corner\nLINK P1 first\n")
        w("\n[DEMANDS]\n;Junction Demand Pattern Category\n")
        w(f"{j(1, 1)}\t3.5\tDay\t;Domestic\n{j(1, 1)}\t1.25\t\t;Commercial\n{j(2, 2)}\t0.75\n")
        w("\n[STATUS]\n;ID Status/Setting\nP3\tClosed\nPU2\t0.9\nVTCV\t3\nVGPV\topen\n")
    w("\n[PATTERNS]\n;ID Multipliers\n")
    w("Day\t0.8\t0.9\t1.0\t1.1\n")
    w("Day\t1.2\t1.3\n")
    if every:
        w("HeadPat\t1.0\t0.98\n")
    w("\n[CURVES]\n;ID X-Value Y-Value\n;PUMP: head curve\n")
    flow, head = (500, 150) if not si else (30, 45)
    if darcy:  # 500 gpm at 100 ft or m, in the file's flow unit
        flow, head = 500 * PER_CFS[UNITS.index(a.units)] / 448.831, 100
    if darcy:  # one point: the reference solver's curve through it is near a parabola
        w(f"Pump1\t{flow:.6g}\t{head}\n")
    else:
        w(f"Pump1\t0\t{head * 1.33:.2f}\nPump1\t{flow:.6g}\t{head}\nPump1\t{flow * 2:.6g}\t0\n")
    if every:
        w("Vol\t0\t0\tVOLUME\nVol\t10\t5000\nVol\t20\t12000\n")
        w("GPVcurve\t0\t0\nGPVcurve\t100\t10\n")
        w("PCVcurve\t0\t0\nPCVcurve\t100\t1\n")
    w("\n[CONTROLS]\n")
    if not darcy:
        w("LINK PU1 OPEN IF NODE T1 BELOW 5\nLINK PU1 CLOSED IF NODE T1 ABOVE 25\n")
    if every:
        w("Link P5 closed at time 2.5 hours\nLINK P7 OPEN AT CLOCKTIME 6:30 AM\n")
        w(f"LINK VPRV 45 IF NODE {j(2, 2)} BELOW 20\nLINK PU2 1.1 AT TIME 0 DISABLED\n")
        w("\n[RULES]\nRULE R1\nIF TANK T1 LEVEL ABOVE 20\nAND SYSTEM CLOCKTIME >= 8 PM\n")
        w("THEN PUMP PU1 STATUS IS CLOSED\nELSE PUMP PU1 STATUS IS OPEN\nPRIORITY 2\n\n")
        w(f"Rule R2\nIf Junction {j(1, 1)} Pressure < 30\nOr System Demand > 100\n")
        w("Then Valve VTCV Setting Is 5\nAnd Pipe P4 Status Is Open\n")
        w("\n[ENERGY]\nGlobal Efficiency 75\nGlobal Price 0.1\nDemand Charge 0\nPump PU1 Efficiency Pump1\n")
        w(f"\n[EMITTERS]\n{j(3, 3)}\t0.5\n{j(1, 2)}\t0.25\n")
        w(f"\n[QUALITY]\n{j(0, 0)}\t1.0\n")
        w("\n[SOURCES]\nSRC\tCONCEN\t1.0\n")
        w("\n[REACTIONS]\nOrder Bulk 1\nGlobal Bulk -0.5\nGlobal Wall -1\n")
        w("\n[MIXING]\nT1\tMIXED\n")
        w("\n[LEAKAGE]\nP2\t0.0001\t0.5\n")
    w("\n[TIMES]\n")
    if every:
        w("Duration\t24:00\nHydraulic Timestep\t1:00\nQuality Timestep\t0:05\nPattern Timestep\t2:00\n")
        w("Pattern Start\t2:00\nReport Timestep\t1:00\nReport Start\t0:00\nStart ClockTime\t6:30 AM\n")
        w("Statistic\tNONE\n")
    else:
        w("Duration\t0\n")
        if darcy:
            w("Pattern Start\t1:00\n")
    w("\n[REPORT]\nStatus\tNo\nSummary\tNo\n")
    w("\n[OPTIONS]\n")
    w(f"Units\t{a.units.lower() if every else a.units}\n")
    if darcy:
        w("Headloss\tD-W\nSpecific Gravity\t0.95\nViscosity\t1.3\nDemand Multiplier\t1.5\n")
    if every:
        w("Headloss\tH-W\nSpecific Gravity\t1.02\nViscosity\t1.1\nTrials\t50\nAccuracy\t0.0001\n")
        w("CHECKFREQ\t2\nMAXCHECK\t10\nDAMPLIMIT\t0\nUnbalanced\tContinue 10\nPattern\tDay\n")
        w("Demand Multiplier\t1.5\nEmitter Exponent\t0.6\nQuality\tChlorine mg/L\nDiffusivity\t1.0\n")
        w("Tolerance\t0.01\nDemand Model\tPDA\nMinimum Pressure\t5\nRequired Pressure\t25\n")
        w("Pressure Exponent\t0.5\nBackflow Allowed\tNo\nHEADERROR\t0\nFLOWCHANGE\t0\n")
    w("\n[COORDINATES]\n;Node X-Coord Y-Coord\n")
    for r in range(side):
        for c in range(side):
            w(f"{j(r, c)}\t{c * 100}\t{r * 100}\n")
    w(f"SRC\t-100\t-100\nT1\t{side * 100}\t{side * 100}\n")
    if every:
        w("\n[VERTICES]\n;Link X-Coord Y-Coord\nP1\t50\t20\nP1\t60\t-20\n")
        w("\n[LABELS]\n-50 -50 \"Source\"\n")
        w("\n[BACKDROP]\nDIMENSIONS 0 0 1000 1000\nUNITS None\n")
    w("\n[END]\n")


if __name__ == "__main__":
    main()
