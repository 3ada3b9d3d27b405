// SPDX-License-Identifier: MIT
// ChartToBmp for C#: the three records laid out field by field as the C header has
// them, the results as an enum, and the one export through P/Invoke. The same source
// serves libPlotvane.so under mono on Linux and Plotvane.dll on Windows: the 32-bit
// DLL exports ChartToBmp as __stdcall (CallingConvention.StdCall below), and on x64
// (and on Linux) there is one calling convention, for which StdCall is ignored.
// Texts go as ANSI strings (LPStr): the system's code page under .NET on Windows,
// UTF-8 under mono on Linux; the library reads both.
using System;
using System.Runtime.InteropServices;

namespace Plotvane
{
    public enum Result : int
    {
        Ok = 0,
        Argument = 1,     // a null pointer, cols <= 0, or too many values
        ImageSize = 2,    // the picture does not fit a BMP file's 32-bit sizes
        NoMemory = 3,
        CreateFile = 4,   // the output file could not be created
        WriteFile = 5,    // writing, syncing or renaming the output file failed
        ScreenDepth = 6,  // a screen format the library cannot draw
    }

    public enum ChartType : int
    {
        Overlap = 0,      // two overlapping bar series and a line series
        SideBySide = 1,   // two bar series side by side
        Stacked = 2,      // stacked bars of up to ten columns
    }

    public enum Marker : int
    {
        None = 0,
        Triangle = 1,
        Square = 2,
        Circle = 4,
        Diamond = 8,
    }

    // 12 bytes in the 32-bit DLL, 16 in 64 bits (the pointer and its alignment).
    [StructLayout(LayoutKind.Sequential, CharSet = CharSet.Ansi)]
    public struct OutputArgs
    {
        [MarshalAs(UnmanagedType.LPStr)] public string path;
        public int width;   // raised to 200 when <= 200
        public int height;  // raised to 100 when <= 100
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct GridSize
    {
        public int rows;
        public int cols;
    }

    // 36 bytes in the 32-bit DLL, 56 in 64 bits.
    [StructLayout(LayoutKind.Sequential, CharSet = CharSet.Ansi)]
    public struct ChartArgs
    {
        public ChartType type;
        [MarshalAs(UnmanagedType.LPStr)] public string title;
        public int labelStep;
        public int gridCount;
        [MarshalAs(UnmanagedType.LPStr)] public string xTitle;
        [MarshalAs(UnmanagedType.LPStr)] public string yTitle;
        public int labelBase;
        public uint yStep;
        public Marker marker;
    }

    public static class Native
    {
        // The largest finite double: a category without a value in a series.
        public const double MissingValue = double.MaxValue;

        // "Plotvane" is Plotvane.dll on Windows; on Linux mono maps it to
        // libPlotvane.so.1 through the program's .config file (a dllmap).
        [DllImport("Plotvane", EntryPoint = "ChartToBmp", ExactSpelling = true,
                   CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi)]
        public static extern Result ChartToBmp(double[] data, uint[] colors,
                                               [In] ref OutputArgs output,
                                               [In] ref GridSize grid,
                                               [In] ref ChartArgs chart);
    }
}
