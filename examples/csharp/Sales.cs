// SPDX-License-Identifier: MIT
// The C example's chart from C#: three months of sales and costs as two bar series
// side by side, 320 x 240. Usage: mono Sales.exe [OUTPUT.bmp]
using System;
using Plotvane;

public static class Sales
{
    public static int Main(string[] args)
    {
        string path = args.Length > 0 ? args[0] : "sales.bmp";
        // One row per month, one column per series, then the one value past the last row.
        double[] data = { 12.0, 9.5, 15.0, 11.0, 9.0, 10.5, Native.MissingValue };
        // OLE colours 0x00BBGGRR: the background, then one per series.
        uint[] colors = { 0x00FFFFFF, 0x00B07848, 0x0030A0F0 };
        var output = new OutputArgs { path = path, width = 320, height = 240 };
        var grid = new GridSize { rows = 3, cols = 2 };
        var chart = new ChartArgs
        {
            type = ChartType.SideBySide,
            title = "Sales and costs",
            labelStep = 1,
            gridCount = 4,
            xTitle = "Month",
            yTitle = "k$",
            labelBase = 1,
            yStep = 5,
            marker = Marker.None,
        };
        Result result = Native.ChartToBmp(data, colors, ref output, ref grid, ref chart);
        if (result != Result.Ok)
        {
            Console.Error.WriteLine("Sales: ChartToBmp failed with " + result);
            return 1;
        }
        Console.WriteLine("wrote " + path);
        return 0;
    }
}
