#pragma once
// Curvix: integer-curve algorithms for chromatographic data (moving average, moving median and
// Savitzky-Golay smoothing, a five-point derivative, subtraction and copying, record
// initialisers and the morphological baseline). Values are 32-bit integers and every value
// array ends with the sentinel kCurveSentinel after its last value. Arrays an operation hands
// out come from malloc and belong to the caller, who frees them with free(); operations never
// free what an output record held before.
#include <cstdint>

#define CURVIX_API __attribute__((visibility("default")))

/// Statuses of every operation that can fail.
enum : std::uint16_t {
    kCurveOk = 0,
    kCurveNoMemory = 3800,
    kCurveInvalidInput = 3802,   // invalid or empty input, or a curve whose status is not 0
    kCurveNoBaselinePoints = 3804,
    kCurveResultTooLong = 3805,
    kCurveBadWidth = 3817,       // a width or limit not above 0
};

constexpr std::int32_t kCurveSentinel = INT32_MIN;  // 0x80000000 after the last value
constexpr int kCurvesPerChrom = 47;
constexpr int kPeakTablesPerChrom = 8;
constexpr int kPeaksPerTable = 93;

struct _CHROMDATA;

/// One baseline point of a linked list.
struct _CURVEPOINT {
    std::int32_t x;  // index into the curve
    std::int32_t y;  // value
    std::int32_t flags;
    _CURVEPOINT* next;
};

/// One record of the curve kinds that hold a list instead of the first value array
/// (kinds 4 to 8, 10 and 11): five ints, two texts and the link.
struct _CURVEITEM {
    std::int32_t values[5];
    char text1[80];
    char text2[76];
    _CURVEITEM* next;
};

struct _CURVEDATA {
    std::int32_t status;        // 1 after initialisation (no data), 0 when it holds data
    char name[320];             // "NN: " with NN the curve's number (index + 1)
    _CHROMDATA* owner;
    char xUnit[20];             // "min"
    char yUnit[20];             // "ml"
    std::int16_t short1;
    std::int16_t short2;
    double scale1;              // scale factor of the first value array
    double scale2;              // scale factor of the second value array
    std::int32_t* values1;      // count1 values and the sentinel
    std::int32_t count1;
    std::int32_t* values2;      // count2 values and the sentinel
    std::int32_t count2;
    std::int32_t extra1;        // the further int of each array
    std::int32_t extra2;
    std::int32_t sentinel1;     // the sentinel word of each array (kCurveSentinel)
    std::int32_t sentinel2;
    std::int32_t rangeHigh;     // 1 after initialisation
    std::int32_t rangeLow;      // 0 after initialisation
    std::int16_t kind;          // raw kinds 1, 4, 6, 10 have the processed kinds 2, 5, 7, 11
    _CURVEITEM* items;          // the record list of the list kinds
    _CURVEPOINT* baselinePoints;
    std::int32_t sourceIndex;   // -1 after initialisation
    std::int32_t reserved[8];
};

/// One peak of a peak table: five ints (20 bytes).
struct _PEAKENTRY {
    std::int32_t values[5];
};

struct _PEAKDATA {
    std::int32_t status;  // 1 after initialisation
    _CHROMDATA* owner;
    char name[40];        // "Peaktable-A: " with the letter A to H by index
    _PEAKENTRY peaks[kPeaksPerTable];
    std::int16_t first;   // -1 after initialisation
    std::int16_t last;    // -1 after initialisation
    std::int32_t reserved[8];
};

struct _CHROMDATA {
    std::int32_t status;
    char title[320];
    char info[320];
    char xUnit[20];  // "min"
    char yUnit[20];  // "ml"
    _CURVEDATA curves[kCurvesPerChrom];
    _PEAKDATA peakTables[kPeakTablesPerChrom];
    std::int32_t curveFlags[kCurvesPerChrom][2];
    std::int32_t peakFlags[kPeakTablesPerChrom][2];
    std::int32_t further[3];
};

class CURVIX_API CCurvix {
public:
    CCurvix();
};

CURVIX_API extern int nCurvix;
CURVIX_API int fnCurvix();

class CURVIX_API Filter {
public:
    Filter();
    Filter(const Filter&);
    Filter& operator=(const Filter&);
    virtual ~Filter();
};

class CURVIX_API SmoothMean : public Filter {
public:
    /// The moving average of in's first array into out; out also gets a copy of in's second array.
    std::uint16_t SmoothMA(_CURVEDATA* in, _CURVEDATA* out, std::int16_t window);
    /// The moving average of `count` values into a new array (count values and the sentinel);
    /// a null input or fewer than 2 values give a null output and status 0.
    static std::uint16_t SmoothMA_1(std::int32_t* values, std::int32_t** out, std::int16_t window,
                                    std::int32_t count);
    /// The integer mean of n values, truncated toward zero.
    static std::int32_t Average(std::int32_t* values, std::int16_t n);
};

class CURVIX_API SmoothMed : public Filter {
public:
    static std::uint16_t SmoothMedian(_CURVEDATA* in, _CURVEDATA* out, std::int16_t window);
    static std::uint16_t SmoothMedian_1(std::int32_t* values, std::int32_t** out, std::int16_t window,
                                        std::int32_t count);
    /// Element n/2 of the n values sorted in descending order (in the module's one median buffer).
    static std::int32_t Median(std::int32_t* values, std::int16_t n);
};

class CURVIX_API SmoothSavGol : public Filter {
public:
    std::uint16_t SmoothSavitskyGolay(_CURVEDATA* in, _CURVEDATA* out, std::int32_t window, std::int32_t order);
    std::uint16_t SmoothSavitskyGolay_1(std::int32_t* values, std::int32_t** out, std::int32_t window,
                                        std::int32_t order, std::int32_t count);
    /// The 2m+1 least-squares smoothing weights for evaluation position t (-m..m), weights[j+m]
    /// for offset j. The order is limited to 2m, the most that 2m+1 points determine.
    void SavGolWeights(double* weights, std::int32_t halfWidth, std::int32_t order, std::int32_t position);
};

class CURVIX_API CommonOp {
public:
    CommonOp();
    CommonOp(const CommonOp&);
    CommonOp& operator=(const CommonOp&);
    virtual ~CommonOp();
    /// The five-point derivative x factor / divisor x 10000 of `count` values.
    static std::uint16_t Derivate_1(std::int32_t* values, std::int32_t** out, std::int32_t count, double divisor,
                                    double factor);
    /// a (positions firstA..lastA) minus b (positions firstB..lastB) over the union of the two.
    std::uint16_t Subtract_1(std::int32_t* a, std::int32_t* b, std::int32_t** out, std::int32_t firstA,
                             std::int32_t lastA, std::int32_t firstB, std::int32_t lastB);
    static std::uint16_t Copy(_CURVEDATA* from, _CURVEDATA* to);
};

class CURVIX_API InitiateDataStruct {
public:
    InitiateDataStruct();
    InitiateDataStruct(const InitiateDataStruct&);
    InitiateDataStruct& operator=(const InitiateDataStruct&);
    virtual ~InitiateDataStruct();
    static std::uint16_t InitiateCurve(_CURVEDATA* curve, _CHROMDATA* owner, std::int16_t index);
    std::uint16_t InitiateChromData(_CHROMDATA* chrom);
    std::uint16_t InitiatePeakTable(_PEAKDATA* table, _CHROMDATA* owner, std::int16_t index);
    /// n values (no sentinel) from malloc, or null.
    std::int32_t* AllocateCurve(std::uint32_t n);
};

class CURVIX_API BaselineMorph : public Filter {
public:
    /// The baseline of in's selected array (`which` non-zero: first, 0: second) into out.
    /// `noClip` 0 lowers the baseline to the signal wherever it lies above it.
    std::uint16_t ExtractBaselineMorph(_CURVEDATA* in, _CURVEDATA* out, int which, std::int32_t width,
                                       std::int32_t limit, std::int32_t tolerance, int noClip);
    std::uint16_t GetDefaultBaselineParametersMorph(_CURVEDATA* curve, int which, std::int32_t* width,
                                                    std::int32_t* limit, std::int32_t* tolerance);
    std::uint16_t Open(std::int32_t* src, std::int32_t* dst, std::int32_t count, std::int32_t width);
    std::uint16_t Erosion(std::int32_t* src, std::int32_t* dst, std::int32_t count, std::int32_t width);
    std::uint16_t Dilation(std::int32_t* src, std::int32_t* dst, std::int32_t count, std::int32_t width);
    std::int32_t Min(std::int32_t* values, std::int32_t count);
    std::int32_t Max(std::int32_t* values, std::int32_t count);
    /// A list from malloc (the caller frees each node), or null.
    _CURVEPOINT* FindBaselinePointsMorph(std::int32_t* values, std::int32_t count, std::int32_t spacing);
    std::uint16_t BSpline(_CURVEDATA* curve, _CURVEPOINT* points, int which);
    int BSplineFit(double* t, double c0, double c1, double c2, double c3, std::int32_t y0, std::int32_t y1,
                   std::int32_t y2, std::int32_t y3, std::int32_t* out);
    std::uint16_t BaselineGlue(std::int32_t* signal, std::int32_t* baseline, std::int32_t count,
                               std::int32_t tolerance, int clip);
    std::uint32_t FindPeakWidth(std::int32_t* derivative, std::int32_t count);
};
